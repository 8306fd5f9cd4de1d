"use strict";
// The whole interface. It keeps a copy of the stored state and the latest status
// snapshot, draws one page from them, and turns every user action into a call of the
// one bound function. Nothing lasting is kept here: every change is a native action.
// The text stays ASCII (non-ASCII characters as escapes) so that it embeds cleanly.
(async () => {
  // --- Page-level variables -------------------------------------------------------
  let state = null; // the page's copy of the stored State
  let status = null; // the latest status snapshot
  let page = "Home"; // key of the page shown
  let raw = ""; // text of the flag inspector's text area, as last read (text())
  let typedIn = null; // the text area whose text is newer than raw
  let textArea = null; // the inspector's text area last drawn; its text is raw or newer
  let edits = 0; // changes of the text, so a reply can tell it is still current
  let report = null; // the inspection that belongs to raw
  let inspecting = false; // an inspection is on its way
  let maintenance = null; // { before, action } while a maintenance check is pending
  let loadError = null; // text of the failed load; recovery view while set
  let timer = null; // clears the notice
  let refreshTimer = null; // status re-poll while a capture runs
  let launchTimer = null; // launch check
  let launchStarted = 0; // start time of the launch that the check follows

  const pages = ["Home", "Profiles", "Graphics", "FastFlags", "Performance", "Player", "Diagnostics"];
  const titles = { FastFlags: "Flag inspector", Player: "Roblox Player" };
  const captions = { 0: "Launcher", 3: "Tools", 5: "System" };
  const presetList = ["Default", "Performance", "Balanced", "Custom"];
  const presetIcons = { Default: "Default", Performance: "Speed", Balanced: "Balanced", Custom: "Custom" };
  const presetCaptions = {
    Default: "Original settings",
    Performance: "Prioritize FPS",
    Balanced: "Quality & speed",
    Custom: "Your settings",
  };
  const reasons = {
    Verified: "Permission and effect checked for this version.",
    Allowed: "Permitted, but the effect still needs testing.",
    Unsupported: "Outside the reviewed options for this version.",
    Unverified: "No confirmed permission for this version.",
    Invalid: "Wrong type or value for this setting.",
    Deprecated: "No longer supported.",
    Duplicate: "Keep just one entry for this setting.",
    Conflict: "Choose only one option in this group.",
  };
  const DOT = " \u00b7 "; // a blank, a middle dot and a blank
  const SLASH = " \u00a0 / \u00a0 "; // a slash with a blank, a no-break space and a blank each side
  const placeIDPattern = /^[1-9][0-9]{0,18}$/;
  // The whole input must be an official game link; the place ID is the fourth group.
  const gameLinkPattern =
    /^https:\/\/(www\.)?roblox\.com\/([a-z]{2}(-[a-z]{2})?\/)?games\/([1-9][0-9]{0,18})([/?#][\s\S]*)?$/i;

  const $ = (id) => document.getElementById(id);
  const modal = $("modal");

  // --- Bridge client --------------------------------------------------------------
  // The host resolves with the reply's JSON text and rejects with the native error's
  // text as a plain string, which travels on unchanged.
  const callForText = (Action, args) => window.native("__KEY__", Object.assign({ Action }, args));

  async function call(Action, args) {
    return JSON.parse(await callForText(Action, args));
  }

  // A native failure is a text and shows as it is; the page's own checks are Error
  // objects and show in their standard "Error: message" form.
  const failureText = (e) => (typeof e === "string" ? e : String(e));

  // The native side always sends lists; a missing one is treated as empty.
  const list = (v) => (Array.isArray(v) ? v : []);
  const byName = () => list(state && state.Profiles).find((p) => p.Name === state.Active);
  const profileNamed = (name) => list(state.Profiles).find((p) => p.Name === name);

  // --- Markup builders ------------------------------------------------------------
  const escapes = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
  function esc(s) {
    return s === null || s === undefined ? "" : String(s).replace(/[&<>"']/g, (c) => escapes[c]);
  }

  // Outlines on a 24-unit grid, one path each.
  const paths = {
    External: "M14 4h6v6M20 4l-9 9M18 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V7a1 1 0 0 1 1-1h5",
    Home: "M3 11.5 12 4l9 7.5M5.5 9.5V20h13V9.5M10 20v-5.5h4V20",
    Profiles: "M12 12a4 4 0 1 0 0-8 4 4 0 0 0 0 8zM4.5 20.5a7.5 7.5 0 0 1 15 0",
    Graphics: "M3 4h18v12H3zM12 16v4M8 20h8M6.5 12.5l3.5-4 3 2.5 4.5-5",
    FastFlags: "M5.5 21V3.5M5.5 4.5c2.5-2 5 1 7.5 0s4.5-1.5 6-1v9c-1.5-.5-3.5 0-6 1s-5-2-7.5 0",
    Performance: "M2.5 12.5h4l2.5-6 4.5 12 2.5-6h5.5",
    Diagnostics: "M12 3l7 3v5.5c0 4.4-3 8-7 9.5-4-1.5-7-5.1-7-9.5V6zM8.8 12.2l2.3 2.3 4.3-4.6",
    Player: "M12 3.5v11M7.5 10 12 14.5l4.5-4.5M4 14.5V19a1 1 0 0 0 1 1h14a1 1 0 0 0 1-1v-4.5",
    Play: "M7.5 4.8v14.4a.8.8 0 0 0 1.2.7l11.2-7.2a.8.8 0 0 0 0-1.4L8.7 4.1a.8.8 0 0 0-1.2.7z",
    Plus: "M12 5v14M5 12h14",
    Default: "M12 3.5l8.5 4.3-8.5 4.3-8.5-4.3zM3.5 12.2l8.5 4.3 8.5-4.3M3.5 16.4l8.5 4.3 8.5-4.3",
    Speed: "M3.5 17.5a8.5 8.5 0 1 1 17 0M12 17.5l4.2-5.3M6 8.8l1.4 1.4M12 6v2M18 8.8l-1.4 1.4",
    Balanced:
      "M12 4v16M8 20h8M4.5 7.5h15M12 5.5a1 1 0 1 0 0-2M4.5 7.5 2 13.5a2.5 2.5 0 0 0 5 0L4.5 7.5M19.5 7.5 17 13.5a2.5 2.5 0 0 0 5 0l-2.5-6",
    Custom: "M4 6h3M10 6h10M4 12h10M17 12h3M4 18h6M13 18h7M7 4.5h3v3H7zM14 10.5h3v3h-3zM10 16.5h3v3h-3z",
    Lock: "M6 11h12v9.5H6zM8.5 11V7.5a3.5 3.5 0 0 1 7 0V11M12 14.5v2.5",
    Game: "M7.5 7h9a5 5 0 0 1 4.9 6l-.7 3.6a2.3 2.3 0 0 1-3.9 1.2L14.5 15.5h-5l-2.3 2.3a2.3 2.3 0 0 1-3.9-1.2L2.6 13A5 5 0 0 1 7.5 7zM8 9.5v4M6 11.5h4M15.5 10.5h.01M17.5 12.5h.01",
  };
  function icon(name, size = 18) {
    const fill = name === "Play" ? 'fill="currentColor" stroke="currentColor"' : 'fill="none" stroke="currentColor"';
    return `<svg aria-hidden="true" width="${size}" height="${size}" viewBox="0 0 24 24" ${fill} stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"><path d="${paths[name]}"/></svg>`;
  }

  function button(action, text, cls, iconName, id = "") {
    const c = cls ? ` class="${cls}"` : "";
    return `<button type="button"${c} data-action="${action}" data-id="${esc(id)}">${iconName ? icon(iconName, 16) : ""}${esc(text)}</button>`;
  }
  const heading = (title, action) => `<div class="between heading"><h2>${esc(title)}</h2>${action || ""}</div>`;
  const box = (body) => `<div class="box">${body}</div>`;
  const notice = (text) => `<div class="info">${esc(text)}</div>`;
  // A name set in a line with other parts keeps its own writing direction, so that two
  // right-to-left names in one line do not swap places.
  const isolate = (s) => `<bdi>${esc(s)}</bdi>`;
  const options = (values, active) =>
    list(values)
      .map((v) => `<option value="${esc(v)}"${v === active ? " selected" : ""}>${esc(v)}</option>`)
      .join("");

  // --- Drawing --------------------------------------------------------------------
  const renderers = {
    Home: () => home(),
    Profiles: () => profiles(),
    Graphics: () => graphics(),
    FastFlags: () => inspector(),
    Performance: () => performancePage(),
    Player: () => player(),
    Diagnostics: () => diagnostics(),
  };

  // --- Keyboard focus across redraws ---------------------------------------------
  // A redraw replaces every control, so the one that had the keyboard focus is found
  // again by what it does (its action and id) or by its own id; when it is gone, focus
  // goes to its neighbour in the same box, else to the page title. The caret and scroll
  // of text fields and the window's scroll are carried over.
  let busy = null; // the control whose action runs: disabling it took its focus away
  let opener = null; // where the control that opened the dialog stood

  function focusKey(el) {
    const attr = (name) => CSS.escape(el.getAttribute(name) || "");
    if (el.hasAttribute("data-action")) return `[data-action="${attr("data-action")}"][data-id="${attr("data-id")}"]`;
    if (el.hasAttribute("data-option")) return `[data-option="${attr("data-option")}"]`;
    return el.id ? `#${CSS.escape(el.id)}` : null;
  }

  // Where a control of a redrawn area stands, enough to find its successor; none for the
  // dialog's controls, which no redraw replaces.
  function spot(el) {
    if (!(el instanceof Element)) return null;
    const area = [$("nav"), $("account"), $("content")].find((a) => a.contains(el));
    const key = area ? focusKey(el) : null;
    return key ? { area, key, box: [...area.querySelectorAll(".box")].indexOf(el.closest(".box")) } : null;
  }

  // The same control after a redraw, else the first control of the box it stood in (say
  // "Edit" of the profile whose "Use" became its badge).
  function find(where) {
    if (!where) return null;
    const same = where.area.querySelector(where.key);
    if (same || where.box < 0) return same;
    const box = where.area.querySelectorAll(".box")[where.box];
    return box ? box.querySelector("button:not(:disabled), select, input, textarea") : null;
  }

  const caret = (el) =>
    typeof el.selectionStart === "number"
      ? {
          start: el.selectionStart,
          end: el.selectionEnd,
          direction: el.selectionDirection,
          top: el.scrollTop,
          left: el.scrollLeft,
        }
      : null;
  function putCaret(el, saved) {
    if (!saved || typeof el.selectionStart !== "number") return;
    el.setSelectionRange(saved.start, saved.end, saved.direction);
    el.scrollTop = saved.top;
    el.scrollLeft = saved.left;
  }

  // Notes what a redraw loses; the returned step puts it back.
  function keepPlace() {
    const active = document.activeElement;
    const focused = spot(!active || active === document.body ? busy : active);
    const fields = [...$("content").querySelectorAll("textarea[id], input[id]")]
      .filter((el) => el.tagName === "TEXTAREA" || el === active)
      .map((el) => [focusKey(el), caret(el)]);
    const x = window.scrollX,
      y = window.scrollY;
    return () => {
      const now = document.activeElement;
      if (focused && (!now || now === document.body)) (find(focused) || $("page")).focus({ preventScroll: true });
      for (const [key, saved] of fields) {
        const el = $("content").querySelector(key);
        if (el) putCaret(el, saved);
      }
      if (window.scrollX !== x || window.scrollY !== y) window.scrollTo(x, y);
    };
  }

  function render() {
    const restore = keepPlace();
    draw();
    restore();
  }

  // The navigation is replaced only when it changes. Every refresh redraws the page, at
  // moments the user does not choose, and a click pressed on one button and released on
  // its replacement is no click at all.
  let drawnNav = null;
  function drawNav(html) {
    if (html === drawnNav) return;
    $("nav").innerHTML = html;
    drawnNav = html;
  }

  function draw() {
    if (loadError !== null) {
      drawNav("");
      $("account").innerHTML = "";
      $("page").textContent = "Recovery";
      $("content").innerHTML =
        notice(loadError) +
        "<p>Restoring a copy or starting fresh keeps the unreadable file as unreadable.json.</p>" +
        `<div class="row wrap">${button("working", "Restore working")}${button("previous", "Restore previous")}` +
        `${button("fresh", "Start fresh")}</div>`;
      return;
    }
    drawNav(
      pages
        .map(
          (key, i) =>
            (captions[i] ? `<div class="cap">${captions[i]}</div>` : "") +
            button("nav", titles[key] || key, key === page ? "selected" : "", key, String(i)),
        )
        .join(""),
    );
    $("account").innerHTML =
      icon("Profiles") +
      `<select id="active" aria-label="Active profile">${options(
        list(state.Profiles).map((p) => p.Name),
        state.Active,
      )}</select>`;
    $("page").textContent = titles[page] || page;
    $("content").innerHTML = renderers[page]();
    placeTextArea();
    if ($("findings")) filter("");
  }

  async function refresh() {
    const next = await call("refresh");
    if (status && status.Player.Build !== next.Player.Build) report = null;
    status = next;
    render();
    clearTimeout(refreshTimer);
    refreshTimer = null;
    if (status.Capturing && page === "Performance") {
      refreshTimer = setTimeout(() => {
        refresh().catch(tell);
      }, 1000);
    }
  }

  async function navigate(name) {
    page = name;
    await refresh();
    window.scrollTo(0, 0);
    // The next Tab starts in the new page, not at the top of the window.
    if (!modal.open) $("page").focus({ preventScroll: true });
  }

  function tell(text) {
    clearTimeout(timer);
    $("notice").textContent = failureText(text);
    timer = setTimeout(() => {
      $("notice").textContent = "";
    }, 5500);
  }

  function showError(e) {
    const line = modal.querySelector("#error");
    if (line) line.textContent = failureText(e);
  }

  function form(title, body, verb, submit) {
    if (!modal.open) opener = spot(document.activeElement) || spot(busy);
    modal.innerHTML =
      `<form><h2 id="modal-title">${esc(title)}</h2>${body}<p id="error" role="alert"></p>` +
      `<div class="row end">${button("cancel", "Cancel", "ghost")}<button type="submit" class="primary">${esc(verb)}</button></div></form>`;
    const el = modal.querySelector("form");
    el.addEventListener("submit", async (ev) => {
      ev.preventDefault();
      const primary = el.querySelector('button[type="submit"]');
      primary.disabled = true;
      try {
        await submit();
        if (modal.open) modal.close();
      } catch (e) {
        showError(e);
      } finally {
        primary.disabled = false;
      }
    });
    if (!modal.open) modal.showModal();
  }

  async function save(change, graphicsChange = false) {
    const next = JSON.parse(JSON.stringify(state));
    next.Profiles = list(next.Profiles);
    next.Games = list(next.Games);
    change(next);
    if (graphicsChange) next.SettingsBuild = (status && status.Player && status.Player.Build) || "";
    state = await call("save", { State: next, Text: graphicsChange ? "graphics" : "" });
    render();
  }

  function restore(which) {
    form(
      "Restore settings",
      "<p>Replace your profiles and favorites with the saved copy? Your session history will stay on this PC.</p>",
      "Restore",
      async () => {
        state = await call(which);
        loadError = null;
        await refresh();
      },
    );
  }

  // The way out of recovery when no copy can be restored.
  function startFresh() {
    form(
      "Start fresh",
      "<p>Start over with one default profile and no favorites? The unreadable file is kept as unreadable.json.</p>",
      "Start fresh",
      async () => {
        state = await call("fresh");
        loadError = null;
        page = "Home";
        await refresh();
      },
    );
  }

  // --- Presets --------------------------------------------------------------------
  function verifiedOptions() {
    const all = list(status && status.Catalog && status.Catalog.Options);
    return all.filter((o) => !o.Deprecated && o.Permission && o.Evidence);
  }

  function customReady() {
    const custom = (byName() || {}).Custom || {};
    const keys = Object.keys(custom);
    if (keys.length === 0) return false;
    const verified = verifiedOptions();
    const groups = new Set();
    for (const key of keys) {
      const option = verified.find((o) => o.Key === key && list(o.Values).includes(custom[key]));
      if (!option) return false;
      if (option.Group) {
        if (groups.has(option.Group)) return false;
        groups.add(option.Group);
      }
    }
    return true;
  }

  function available(preset) {
    if (preset === "Custom") return customReady();
    return Boolean(status && status.Available && status.Available[preset] === true);
  }

  function presets() {
    const active = (byName() || {}).Preset;
    const verifiedCount = verifiedOptions().length;
    const cards = presetList
      .map((preset, i) => {
        const on = preset === active;
        let caption = presetCaptions[preset];
        if (!available(preset)) caption = preset === "Custom" && verifiedCount > 0 ? "Needs setup" : "Not verified";
        return (
          `<button type="button" class="preset${on ? " on" : ""}" data-action="preset" data-id="${i}" aria-pressed="${on}">` +
          `${icon(presetIcons[preset], 23)}<b>${esc(preset)}</b><small>${esc(caption)}</small></button>`
        );
      })
      .join("");
    const build = status.Player.Build;
    let notes = "";
    if (state.SettingsBuild && build && state.SettingsBuild !== build) {
      notes += notice(
        "Roblox has changed since your last preset selection. Settings are checked against the new build before launch.",
      );
    }
    if (active !== undefined && !available(active)) {
      notes += notice(
        "Selection saved. This preset needs verified settings for this build. Choose Default or Safe Launch to play.",
      );
    }
    if (status.Player.Running) {
      notes += notice("Changes take effect on the next launch. Close Roblox before switching sessions.");
    }
    const side =
      page === "Home" ? button("graphics", "Manage  \u2192", "ghost") : button("refresh", "Refresh", "ghost");
    return heading("Graphics preset", side) + `<div class="cards">${cards}</div>` + notes;
  }

  // --- Home -----------------------------------------------------------------------
  // Generated rather than stored: sweeping lines that fade in from the left, under a
  // tilted stack of dark square rings topped by a metallic one.
  function art() {
    let lines = "";
    for (let i = 0; i < 70; i++) {
      const t = i / 69;
      const y0 = 40 + i * 2.6;
      const y1 = 10 + i * 3.4;
      const c1 = 250 - 120 * Math.sin(t * Math.PI);
      const c2 = 40 + 150 * t;
      const opacity = (0.79 - 0.65 * t).toFixed(3);
      lines += `<path d="M0 ${y0.toFixed(1)}C200 ${c1.toFixed(1)} 380 ${c2.toFixed(1)} 600 ${y1.toFixed(1)}" opacity="${opacity}"/>`;
    }
    const ring = "M-58-58h116v116h-116zM-30-30v60h60v-60z";
    let rings = "";
    for (let k = 16; k >= 1; k--) {
      rings += `<path d="${ring}" transform="translate(${-k} ${k})" fill="#17171a" stroke="#2c2c30" stroke-width=".6"/>`;
    }
    rings += `<path d="${ring}" fill="url(#art-metal)"/>`;
    return (
      `<svg class="art" aria-hidden="true" viewBox="0 0 600 260" preserveAspectRatio="xMaxYMid slice">` +
      `<defs><linearGradient id="art-fade" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="600" y2="0">` +
      `<stop offset="0" stop-color="#cfcfd6" stop-opacity="0"/><stop offset=".55" stop-color="#cfcfd6" stop-opacity=".35"/>` +
      `<stop offset="1" stop-color="#f2f2f5" stop-opacity=".9"/></linearGradient>` +
      `<linearGradient id="art-metal" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#fafafc"/>` +
      `<stop offset=".35" stop-color="#9d9da6"/><stop offset=".6" stop-color="#e4e4ea"/><stop offset="1" stop-color="#6c6c74"/></linearGradient></defs>` +
      `<g fill="none" stroke="url(#art-fade)" stroke-width=".8">${lines}</g>` +
      `<g fill-rule="evenodd" transform="translate(455 130) rotate(-28) skewX(12)">${rings}</g></svg>`
    );
  }

  function home() {
    const p = status.Player;
    const caption = p.Uncertain
      ? "Status unknown"
      : p.Running
        ? "Player detected"
        : p.Build
          ? "Player installed"
          : "Setup required";
    const preset = (byName() || {}).Preset || "";
    const launchButton = p.Build
      ? button("launch", "Launch Roblox", "primary", "Play")
      : button("player", "Set up Roblox", "primary", "Player");
    let out =
      `<div class="hero">${art()}<div class="hero-text">` +
      `<div class="cap"><span class="dot${p.Build ? "" : " off"}"></span>${caption}</div>` +
      `<h1>Roblox Player</h1><p>${esc(preset)} preset${SLASH}Casual mode</p>` +
      `<div class="row wrap">${launchButton}${button("safe", "Safe Launch", "", "Diagnostics")}</div></div></div>`;
    out += presets();
    out += heading("Quick launch", button("game", "Add game", "", "Plus"));
    const games = list(state.Games);
    if (games.length === 0) {
      out +=
        `<div class="empty"><h3>Your favorite games, one click away</h3>` +
        `<small>Add a Roblox game and choose the profile to launch it with.</small></div>`;
    }
    games.forEach((g, i) => {
      const profile = profileNamed(g.Profile);
      out += box(
        `<div class="between"><div class="row"><div class="tile">${icon("Game", 23)}</div>` +
          `<div><h3>${esc(g.Name)}</h3><small>${isolate(g.Profile)}${DOT}${esc(profile ? profile.Preset : "")}</small></div></div>` +
          `<div class="row">${button("game", "Edit", "ghost", "", String(i))}${button("play", "Play", "", "Play", String(i))}</div></div>`,
      );
    });
    return out;
  }

  // --- Profiles -------------------------------------------------------------------
  function favoriteCount(name) {
    const n = list(state.Games).filter((g) => g.Profile === name).length;
    return n === 1 ? "1 favorite" : `${n} favorites`;
  }

  function profiles() {
    let out = heading("Local profiles", button("profile", "New profile", "primary", "Plus"));
    list(state.Profiles).forEach((p, i) => {
      const id = String(i);
      const use =
        p.Name === state.Active ? `<span class="mode">ACTIVE</span>` : button("activate", "Use", "primary", "", id);
      out += box(
        `<div class="between"><div><h3>${esc(p.Name)}</h3><small>${esc(p.Preset)}${DOT}${esc(favoriteCount(p.Name))}</small></div>` +
          `<div class="row">${button("profile", "Edit", "ghost", "", id)}${button("copy", "Duplicate", "", "", id)}${use}</div></div>`,
      );
    });
    return out;
  }

  function editProfile(i, copy) {
    const p = i === null ? null : state.Profiles[i];
    const title = copy ? "Duplicate profile" : p ? "Edit profile" : "New profile";
    const name = p ? (copy ? p.Name + " copy" : p.Name) : "";
    const preset = p ? p.Preset : presetList[0];
    const body =
      `<label>Name<input id="name" type="text" required maxlength="35" autocomplete="off" value="${esc(name)}"></label>` +
      `<label>Preset<select id="preset">${options(presetList, preset)}</select></label>`;
    form(title, body, "Save", () =>
      save((next) => {
        const made = {
          Name: modal.querySelector("#name").value.trim(),
          Preset: modal.querySelector("#preset").value,
          Custom: p ? next.Profiles[i].Custom : {},
        };
        if (p && !copy) {
          const old = next.Profiles[i].Name;
          next.Profiles[i] = made;
          for (const g of next.Games) if (g.Profile === old) g.Profile = made.Name;
          if (next.Active === old) next.Active = made.Name;
        } else {
          next.Profiles.push(made);
          next.Active = made.Name;
        }
      }),
    );
  }

  // --- Favorites ------------------------------------------------------------------
  function placeID(input) {
    if (placeIDPattern.test(input)) return input;
    const m = gameLinkPattern.exec(input);
    if (m) return m[4];
    throw new Error("Use a numeric Place ID or an official Roblox game link.");
  }

  function editGame(i) {
    const g = i === null ? null : state.Games[i];
    const names = list(state.Profiles).map((p) => p.Name);
    const body =
      `<label>Game name<input id="name" type="text" required maxlength="60" autocomplete="off" value="${esc(g ? g.Name : "")}"></label>` +
      `<label>Roblox game link or Place ID<input id="place" type="text" required autocomplete="off" ` +
      `placeholder="https://www.roblox.com/games/1818/\u2026" value="${esc(g ? g.ID : "")}"></label>` +
      `<label>Profile<select id="associated">${options(names, g ? g.Profile : state.Active)}</select></label>` +
      (g ? button("remove", "Remove favorite", "ghost", "", String(i)) : "");
    form(g ? "Edit favorite" : "Add game", body, "Save game", () =>
      save((next) => {
        const id = placeID(modal.querySelector("#place").value.trim());
        const made = {
          Name: modal.querySelector("#name").value.trim(),
          ID: id,
          Profile: modal.querySelector("#associated").value,
        };
        if (g) next.Games[i] = made;
        else next.Games.push(made);
      }),
    );
  }

  // --- Launch ---------------------------------------------------------------------
  async function launch(safe = false, game = null) {
    await refresh();
    const p = status.Player;
    if (!p.Build) {
      await navigate("Player");
      return;
    }
    if (p.Uncertain) throw new Error("Cannot check if Roblox is running. Please retry.");
    if (p.Running) throw new Error("Close Roblox before starting another session.");
    const external = p.External === true;
    const start = async () => {
      await call("launch", { Game: game ? game.ID : "", Safe: safe || external, Confirm: external });
      tell("Launch requested. Waiting for Roblox\u2026");
      clearTimeout(launchTimer);
      const started = Date.now();
      launchStarted = started;
      launchTimer = setTimeout(() => checkLaunch(started), 1200);
    };
    if (external) {
      form(
        "External settings detected",
        "<p>Other tools may have customized Roblox. These changes will remain active even with Safe Launch. Continue without Kelvadrome customizations?</p>",
        "Continue",
        start,
      );
      return;
    }
    await start();
  }

  async function checkLaunch(started) {
    let snapshot;
    try {
      snapshot = await call("refresh");
    } catch (e) {
      if (started === launchStarted) tell(e);
      return;
    }
    // A newer launch has taken over while this reply was on its way.
    if (started !== launchStarted) return;
    if (snapshot.Player.Running) {
      tell("Roblox Player detected. Check that the game loaded.");
      if (["Home", "Player", "Performance"].includes(page) && !modal.open) refresh().catch(tell);
      return;
    }
    if (Date.now() - started < 25000) {
      launchTimer = setTimeout(() => checkLaunch(started), 1500);
      return;
    }
    tell("Player not detected. Check the installation under Roblox Player.");
  }

  // --- Graphics and flag inspector ------------------------------------------------
  function graphics() {
    const verified = verifiedOptions();
    const custom = (byName() || {}).Custom || {};
    let inner;
    if (verified.length > 0) {
      inner =
        verified
          .map((o, i) => {
            const values = list(o.Values);
            const chosen =
              Object.prototype.hasOwnProperty.call(custom, o.Key) && values.includes(custom[o.Key])
                ? custom[o.Key]
                : null;
            const choices =
              `<option value="">Default</option>` +
              values
                .map((v) => `<option value="${esc(v)}"${v === chosen ? " selected" : ""}>${esc(v)}</option>`)
                .join("");
            return `<label>${esc(o.Label)}${DOT}Verified<select data-option="${i}">${choices}</select></label>`;
          })
          .join("") + button("custom", "Save Custom", "primary");
    } else {
      inner =
        `<h3>No verified options for this build</h3><p>Only settings with documented permission and a checked visual effect can be applied. ` +
        `Your saved preferences are preserved.</p><small>${esc(status.Player.Build || "Player not detected")}</small>`;
    }
    return presets() + heading("Custom settings", button("flags", "Inspect JSON", "", "FastFlags")) + box(inner);
  }

  // The text area is an editor that lays out only the lines in view (ui/editor/), drawn
  // where the markup leaves its slot. A redraw makes a new one that carries over the
  // last one's text, caret, scroll and undo history; after a file was loaded it starts
  // anew from raw.
  function placeTextArea() {
    const slot = $("raw");
    if (!slot) {
      if (textArea) textEditor.release(textArea);
      return;
    }
    textArea = textEditor.create(slot, {
      id: "raw",
      label: "Preset JSON",
      hint: "{}",
      text: raw,
      previous: textArea,
      changed: typed,
    });
  }

  // Every change of the text, whether typed, pasted, cut, dropped or undone.
  function typed(field) {
    typedIn = field;
    edits += 1;
    if (report) dropReport();
  }

  // The text of the text area. Typing only notes that it changed; the text, which may
  // be a megabyte, is read from the field when something needs it.
  function text() {
    if (typedIn) {
      raw = typedIn.value;
      typedIn = null;
    }
    return raw;
  }

  // A large inspection takes longer to read whole than a frame lasts, and its report
  // shows no more than its first 500 findings until it is searched. So its reply is read
  // in two steps: at once the number of findings, the accepted flags and the findings the
  // table shows; every finding only when a search needs them. The first step leans on the
  // reply's compact form, in which each finding starts with {"Key": (quotation marks in a
  // text are always escaped, so nothing else does) and the accepted flags come last; a
  // reply of another form is read whole at once.
  function readInspection(text) {
    const head = '{"Findings":[';
    const accepted = '],"Accepted":';
    const tail = text.lastIndexOf(accepted);
    let count = 0;
    let findings = null;
    const all = () => (findings ??= list(JSON.parse(text).Findings));
    // The first n findings, cut after the n-th one's closing brace.
    const first = (n) => {
      if (findings || n >= count) return all().slice(0, n);
      let end = head.length - 1;
      for (let i = 0; i < n; i++) end = text.indexOf('},{"Key":', end) + 1;
      return JSON.parse(`${text.slice(head.length - 1, end)}]`);
    };
    if (!text.startsWith(head) || tail === -1 || !text.endsWith("}")) {
      const whole = JSON.parse(text);
      findings = list(whole.Findings);
      return { count: findings.length, Accepted: whole.Accepted, first, all };
    }
    for (let at = text.indexOf('{"Key":'); at !== -1 && at < tail; at = text.indexOf('{"Key":', at + 1)) count += 1;
    return { count, Accepted: JSON.parse(text.slice(tail + accepted.length, -1)), first, all };
  }

  const acceptedCount = () => (report ? Object.keys(report.Accepted || {}).length : 0);
  const importButton = () => (report && acceptedCount() > 0 ? button("import", "Use verified values") : "");
  // While an inspection is on its way its button is disabled and says so.
  const inspectButton = () =>
    inspecting
      ? `<button type="button" class="primary" data-action="inspect" data-id="" disabled aria-busy="true">Inspecting\u2026</button>`
      : button("inspect", "Inspect", "primary");

  function reportBox() {
    if (!report) return "";
    return (
      `<div class="box report" id="report"><h3>${report.count} entries${DOT}${acceptedCount()} verified</h3>` +
      "<small>Only verified values can be saved to Custom. Your profile stays unchanged until you choose to import.</small>" +
      `<input id="search" type="search" placeholder="Filter by name or status">` +
      `<table><thead><tr><th>Setting</th><th>Value</th><th>Status</th></tr></thead><tbody id="findings"></tbody></table></div>`
    );
  }

  function inspector() {
    return (
      heading("Inspect a preset") +
      "<p>Paste a JSON object or open a local file. Inspection never changes Roblox.</p>" +
      `<input id="file" type="file" accept=".json,application/json">` +
      `<div id="raw"></div>` +
      `<div class="row wrap">${inspectButton()}${button("export", "Export Custom")}${importButton()}</div>` +
      reportBox()
    );
  }

  // The report and the import button leave the page in place: the text area, its caret,
  // its scroll and the focus stay as they are. Taking hundreds of rows out of the
  // document, or even restyling them, costs more than a frame, so the keystroke that drops
  // the report only makes the box's own layer transparent with its contents skipped,
  // hides it from assistive technology and takes its ids; the box leaves the document
  // when the page is next idle (a moment later in a web view that cannot tell).
  function dropReport() {
    report = null;
    const box = $("report");
    if (box) {
      for (const el of [box, ...box.querySelectorAll("[id]")]) el.removeAttribute("id");
      box.setAttribute("aria-hidden", "true");
      box.classList.add("leaving");
      if (window.requestIdleCallback) requestIdleCallback(() => box.remove(), { timeout: 1000 });
      else setTimeout(() => box.remove(), 300);
    }
    const importer = document.querySelector('[data-action="import"]');
    if (importer) importer.remove();
  }

  // The reply becomes the report; on the inspector page it is added in place, below the
  // buttons, without drawing the text area anew.
  function showReport(reply) {
    report = reply;
    const exporter = $("content").querySelector('[data-action="export"]');
    if (loadError !== null || page !== "FastFlags" || !exporter) return;
    exporter.insertAdjacentHTML("afterend", importButton());
    $("content").insertAdjacentHTML("beforeend", reportBox());
    filter("");
  }

  function markInspecting(on) {
    inspecting = on;
    const el = $("content").querySelector('[data-action="inspect"]');
    if (!el) return;
    el.disabled = on;
    el.textContent = on ? "Inspecting\u2026" : "Inspect";
    if (on) el.setAttribute("aria-busy", "true");
    else el.removeAttribute("aria-busy");
  }

  // Rows are drawn a slice per frame, so a long list shows its first rows at once and the
  // page answers between slices. Until the last slice lands, a blank of the estimated
  // height below the table gives the page its full scroll height. The first slice is only
  // what the window can show below the table's top, since laying out each row's text
  // costs the first frame about a quarter of a millisecond.
  const rowsPerSlice = 50;
  const lowestRow = 28; // px: one line of text and the cell's padding; real rows are taller
  const rowsInView = (body) =>
    Math.ceil((window.innerHeight - Math.max(0, body.getBoundingClientRect().top)) / lowestRow) + 1;
  let slicing = 0; // counts the filter runs; a newer one stops the slices of an older one

  const findingRow = (f) =>
    `<tr><td>${esc(f.Key)}</td><td>${esc(f.Value)}</td><td>${esc(f.Status)}<br><small>${esc(reasons[f.Status] || "")}</small></td></tr>`;

  function filter(query = "") {
    const body = $("findings");
    if (!body || !report) return;
    const run = ++slicing;
    const blank = $("unlisted");
    if (blank) blank.remove();
    const q = String(query).toLowerCase();
    const matches = q === "" ? null : report.all().filter((f) => `${f.Key} ${f.Status}`.toLowerCase().includes(q));
    const shown = matches ? matches.slice(0, 500) : report.first(500);
    const matched = matches ? matches.length : report.count;
    const last = matched > 500 ? `<tr><td colspan="3">Showing 500 matches. Refine your search.</td></tr>` : "";
    let drawn = Math.min(rowsPerSlice, Math.max(1, rowsInView(body)), shown.length);
    body.innerHTML = shown.slice(0, drawn).map(findingRow).join("") + (drawn === shown.length ? last : "");
    if (drawn === shown.length) return;
    const rest = document.createElement("div");
    rest.id = "unlisted";
    rest.setAttribute("aria-hidden", "true");
    const rowHeight = body.offsetHeight / drawn;
    const size = () => {
      rest.style.height = `${Math.round(rowHeight * (shown.length - drawn))}px`;
    };
    size();
    body.closest("table").after(rest);
    const slice = () => {
      if (run !== slicing || !body.isConnected) return;
      const next = shown.slice(drawn, drawn + rowsPerSlice);
      drawn += next.length;
      body.insertAdjacentHTML("beforeend", next.map(findingRow).join("") + (drawn === shown.length ? last : ""));
      if (drawn === shown.length) {
        rest.remove();
        return;
      }
      size();
      requestAnimationFrame(slice);
    };
    // The next frame shows the first slice alone; the second slice waits for the frame after.
    requestAnimationFrame(() => requestAnimationFrame(slice));
  }

  // One inspection at a time; a reply for a text that changed meanwhile is dropped.
  async function inspect() {
    if (inspecting) return;
    const version = edits;
    const snapshot = text();
    dropReport();
    markInspecting(true);
    try {
      const reply = await callForText("inspect", { Text: snapshot });
      if (edits === version || text() === snapshot) showReport(readInspection(reply));
    } finally {
      markInspecting(false);
    }
  }

  async function saveCustom(fromRaw) {
    let flags = {};
    if (fromRaw) {
      flags = (await call("inspect", { Text: text() })).Accepted || {};
    } else {
      const verified = verifiedOptions();
      for (const select of document.querySelectorAll("select[data-option]")) {
        const option = verified[Number(select.dataset.option)];
        if (option && select.value !== "") flags[option.Key] = select.value;
      }
    }
    const count = Object.keys(flags).length;
    if (count === 0) throw new Error("Choose at least one verified setting.");
    const check = await call("inspect", { Text: JSON.stringify(flags) });
    if (Object.keys(check.Accepted || {}).length !== count)
      throw new Error("Resolve conflicting or unverified options first.");
    await save((next) => {
      const p = next.Profiles.find((x) => x.Name === next.Active);
      p.Preset = "Custom";
      p.Custom = flags;
    }, true);
    tell("Custom saved for the next launch.");
  }

  function exportCustom() {
    const custom = (byName() || {}).Custom;
    const text = JSON.stringify(custom === undefined ? null : custom, null, 2);
    form(
      "Export Custom",
      `<p>Copy your current Custom settings or save a JSON file.</p><textarea id="exported" readonly aria-label="Custom settings JSON">${esc(text)}</textarea>`,
      "Save JSON",
      async () => {
        const file = new Blob([modal.querySelector("#exported").value], { type: "application/json" });
        const link = document.createElement("a");
        link.href = URL.createObjectURL(file);
        link.download = "Kelvadrome-Custom.json";
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 3000);
      },
    );
  }

  // --- Performance ----------------------------------------------------------------
  // One decimal for measured numbers; anything that is not a finite number is shown so.
  const fmt = (v) => (typeof v === "number" && Number.isFinite(v) ? v.toFixed(1) : "Unavailable");
  const finite = (v) => typeof v === "number" && Number.isFinite(v);

  function gameName(id) {
    const g = list(state.Games).find((x) => x.ID === id);
    return g ? g.Name : `Place ${id}`;
  }

  function difference(a, b) {
    if (!finite(a) || !finite(b)) return "\u2014";
    const d = Math.round((b - a) * 10) / 10;
    return d > 0 ? `+${fmt(d)}` : fmt(d);
  }

  function bars(label, a, b) {
    const max = Math.max(a, b);
    if (!finite(max) || max <= 0) return "";
    const bar = (letter, v, cls) =>
      `<div class="row"><b>${letter}</b>` +
      `<progress class="${cls}" value="${finite(v) ? v : 0}" max="${max}" aria-label="${esc(label)} ${letter}"></progress><span>${fmt(v)}</span></div>`;
    return `<div><small>${esc(label)}</small>${bar("A", a, "a")}${bar("B", b, "b")}</div>`;
  }

  function comparison(c) {
    const A = c.A || {},
      B = c.B || {};
    const as = A.Stats || {},
      bs = B.Stats || {};
    const date = B.Date ? new Date(B.Date).toLocaleDateString() : "";
    const row = (name, a, b) =>
      `<tr><td>${name}</td><td>${fmt(a)}</td><td>${fmt(b)}</td><td><b>${difference(a, b)}</b></td></tr>`;
    return box(
      `<div class="between"><h3>${esc(A.Scenario)}</h3><span class="mode">${c.Changed ? "Check conditions" : "A / B"}</span></div>` +
        `<small>Place ${esc(A.Game)}${DOT}${esc(A.Build)}${DOT}${esc(date)}</small>` +
        (c.Changed ? notice("Conditions changed or were not confirmed. These runs are not directly comparable.") : "") +
        `<div class="plots">${bars("Average FPS", as.FPS, bs.FPS)}${bars("1% lows \u00b7 FPS", as.Low, bs.Low)}</div>` +
        `<table><thead><tr><th>Metric</th><th>A${DOT}${esc(A.Preset)}</th><th>B${DOT}${esc(B.Preset)}</th><th>B \u2212 A</th></tr></thead><tbody>` +
        row("Average FPS", as.FPS, bs.FPS) +
        row("1% lows", as.Low, bs.Low) +
        row("Ping (ms)", A.Ping, B.Ping) +
        "</tbody></table>" +
        `<small>Recorded for ${fmt(as.Seconds)} s and ${fmt(bs.Seconds)} s. Ping is entered manually and depends on the network and server.</small>`,
    );
  }

  function performancePage() {
    const a = state.Pending || null;
    const r = status.Result || null;
    const l = status.Launched || null;
    const mismatch = Boolean(a && l && (l.Game !== a.Game || l.Build !== a.Build || l.Preset === a.Preset));
    let out =
      heading("Compare presets", button("refresh", "Refresh")) +
      "<p>Run the same 60-second scenario with two presets. Higher 1% lows mean smoother performance during the slowest frames.</p>";
    if (!status.Tool) {
      out += box(
        "<h3>PresentMon Console required</h3><p>Install the official console tool as PresentMon.exe on your PATH, then restart Kelvadrome.</p>" +
          button("presentmon", "Get PresentMon", "", "External"),
      );
    }
    if (a) {
      const as = a.Stats || {};
      out += box(
        `<div class="between"><div><h3>A${DOT}${esc(a.Preset)}${DOT}${fmt(as.FPS)} FPS</h3>` +
          `<small>${isolate(a.Scenario)}${DOT}${isolate(gameName(a.Game))}${DOT}${esc(a.Build)}</small></div>` +
          (!r && !status.Capturing ? button("discard", "Discard A") : "") +
          "</div>" +
          `<small>1% lows \u00b7 ${fmt(as.Low)} FPS${SLASH}Ping \u00b7 ${finite(a.Ping) ? fmt(a.Ping) + " ms" : "Unavailable"}</small>` +
          (!r && !status.Capturing && (!l || mismatch)
            ? notice(
                "For B, relaunch the same favorite with a different verified preset on the same Player build. Keep the same server and scenario.",
              )
            : ""),
      );
    }
    if (status.Capturing) {
      const e = status.Elapsed;
      const title =
        e < 0
          ? `Return to Roblox${DOT}starting in ${-e} s`
          : e < 60
            ? `Recording${DOT}about ${60 - e} s left`
            : "Checking captured frames\u2026";
      out += box(
        `<h3>${title}</h3><progress aria-label="Estimated capture progress" value="${Math.min(60, Math.max(0, e))}" max="60"></progress>` +
          "<p>Keep Roblox in the foreground. Note the network ping in Performance Stats.</p>",
      );
    } else if (r) {
      const rs = r.Stats || {};
      out += box(
        `<h3>${esc(r.Preset)}${DOT}${fmt(rs.FPS)} FPS${DOT}${fmt(rs.Low)} FPS 1% lows</h3>` +
          `<label>Network ping from Roblox Performance Stats (ms, optional)<input id="ping" type="number" min="0" step="any" placeholder="Unavailable"></label>` +
          (a
            ? `<label class="check"><input id="changed" type="checkbox" checked>Server or conditions changed, or unknown</label>`
            : "") +
          `<div class="row wrap">${button("record", a ? "Compare A and B" : "Save as A", "primary")}${button("discard", "Discard capture")}</div>`,
      );
    } else if (mismatch) {
      out += `<div class="row">${button("home", "Open Home")}</div>`;
    } else {
      if (status.Failure) out += notice(status.Failure);
      if (l && l.Game && status.Player.Running) {
        out += box(
          `<h3>Run ${a ? "B" : "A"}${DOT}${esc(l.Preset)}${DOT}Place ${esc(l.Game)}</h3>` +
            `<label>Scenario<input id="scenario" type="text" maxlength="120" placeholder="e.g. One lap around the island" ` +
            `value="${a ? esc(a.Scenario) : ""}"${a ? " readonly" : ""}></label>` +
            "<p>Switch back to Roblox within five seconds. Note the network ping in Performance Stats.</p>" +
            (status.Tool ? button("capture", "Start capture", "primary") : ""),
        );
      } else {
        out += box(
          "<h3>Start with a favorite</h3><p>Launch a saved game from Home, wait for it to load, then return here.</p>" +
            button("home", "Open Home"),
        );
      }
    }
    out += heading("Local history");
    const history = list(state.History);
    out += history.length ? history.map(comparison).join("") : "<p>No comparisons recorded yet.</p>";
    return out;
  }

  async function record() {
    const field = $("ping");
    const text = field ? field.value.trim() : "";
    const value = Number(text);
    if (text !== "" && (!Number.isFinite(value) || value < 0))
      throw new Error("Enter a non-negative ping or leave it empty.");
    const changed = $("changed");
    state = await call("record", { Ping: text === "" ? null : value, Changed: changed ? changed.checked : false });
    await refresh();
  }

  // --- Player and Diagnostics -----------------------------------------------------
  function maintenanceNotice() {
    const p = status.Player;
    if (!p.Build)
      return "Official website Player not detected. Complete setup or check the Roblox protocol association.";
    let text;
    if (!maintenance.before) text = "Installation detected.";
    else if (p.Build !== maintenance.before) text = `Player version changed from ${maintenance.before}.`;
    else
      text =
        "No version change detected. " +
        (maintenance.action === "repair"
          ? "A repair can keep the same version."
          : "The operation may have been canceled or the version may already be current.");
    if (p.Uncertain) text += " Could not check running processes.";
    else if (p.Running) text += " Player process detected. Confirm that your game loads.";
    else text += " Launch a game to check that the Player works.";
    return text;
  }

  const maintenanceItems = [
    ["install", "Install", "Download the official installer from Roblox, run it and return here."],
    ["update", "Update", "Play a game from the official website so Roblox can check for updates."],
    ["repair", "Repair", "Follow the official reinstall instructions, then return to check the Player."],
  ];

  function player() {
    const p = status.Player;
    let inner =
      `<h3>${p.Build ? "Website Player detected" : "Website Player unavailable"}</h3>` +
      `<small>${esc(p.Build || "Requires the official Roblox website installation and protocol handler.")}</small>`;
    if (maintenance) inner += notice(maintenanceNotice()) + button("finish", "Finish check", "ghost");
    let out = heading("Installation", button("refresh", "Check again")) + box(inner);
    for (const [a, title, text] of maintenanceItems) {
      out += box(
        `<div class="between"><div><h3>${title}</h3><small>${text}</small></div>${button(a, title, "", "External")}</div>`,
      );
    }
    return (
      out + "<small>Use Check again after returning. File detection alone cannot confirm a successful repair.</small>"
    );
  }

  async function maintain(a) {
    const before = (await call("refresh")).Player.Build;
    await call(a);
    maintenance = { before, action: a };
    tell("Official site opened. Check again after finishing there.");
  }

  function diagnostics() {
    const p = status.Player;
    return (
      heading("Compatibility", button("refresh", "Refresh")) +
      box(
        `<h3>${esc(p.Build || "Player not detected")}</h3><p>${
          p.External
            ? "External settings detected. Safe Launch preserves them."
            : "Safe Launch starts without Kelvadrome settings and keeps your saved profile."
        }</p>` + button("safe", "Safe Launch", "", "Diagnostics"),
      ) +
      heading("Recovery") +
      box(
        "<h3>Last known good</h3><p>After a successful game, mark your current profiles and favorites as working. " +
          "Restoring replaces your choices for the next launch and retains session history.</p>" +
          `<div class="row wrap">${button("checkpoint", "Mark as working", "primary")}${button("working", "Restore working")}` +
          `${button("previous", "Undo last save")}</div>`,
      ) +
      heading("Privacy") +
      box(
        "Profiles and performance history stay on this PC. Casual Only is always active. No macros or Kelvadrome analytics.",
      )
    );
  }

  // --- Actions --------------------------------------------------------------------
  const entry = (items, i) => (i === null ? undefined : list(items)[i]);
  const actions = new Map([
    [
      "cancel",
      async () => {
        if (modal.open) modal.close();
      },
    ],
    [
      "nav",
      async (i) => {
        if (pages[i] !== undefined) await navigate(pages[i]);
      },
    ],
    ["refresh", () => refresh()],
    ["working", async () => restore("working")],
    ["previous", async () => restore("previous")],
    ["fresh", async () => startFresh()],
    ["graphics", () => navigate("Graphics")],
    ["player", () => navigate("Player")],
    ["profile", async (i) => editProfile(entry(state.Profiles, i) ? i : null, false)],
    [
      "copy",
      async (i) => {
        if (entry(state.Profiles, i)) editProfile(i, true);
      },
    ],
    [
      "activate",
      async (i) => {
        const p = entry(state.Profiles, i);
        if (p)
          await save((next) => {
            next.Active = p.Name;
          });
      },
    ],
    ["game", async (i) => editGame(entry(state.Games, i) ? i : null)],
    [
      "remove",
      async (i) => {
        if (!entry(state.Games, i)) return;
        await save((next) => {
          next.Games.splice(i, 1);
        });
        if (modal.open) modal.close();
      },
    ],
    [
      "preset",
      async (i) => {
        const preset = presetList[i];
        if (preset === undefined) return;
        await save((next) => {
          const p = next.Profiles.find((x) => x.Name === next.Active);
          if (p) p.Preset = preset;
        }, true);
      },
    ],
    ["launch", () => launch(false, null)],
    ["safe", () => launch(true, null)],
    [
      "play",
      async (i) => {
        const g = entry(state.Games, i);
        if (g) await launch(false, g);
      },
    ],
    ["flags", () => navigate("FastFlags")],
    ["inspect", () => inspect()],
    ["custom", () => saveCustom(false)],
    ["import", () => saveCustom(true)],
    ["export", async () => exportCustom()],
    ["home", () => navigate("Home")],
    [
      "capture",
      async () => {
        const field = $("scenario");
        await call("capture", { Scenario: field ? field.value : "" });
        await refresh();
      },
    ],
    ["record", () => record()],
    [
      "discard",
      async () => {
        state = await call("discard");
        await refresh();
      },
    ],
    [
      "presentmon",
      async () => {
        await call("presentmon");
      },
    ],
    ["install", () => maintain("install")],
    ["update", () => maintain("update")],
    ["repair", () => maintain("repair")],
    [
      "finish",
      async () => {
        maintenance = null;
        await refresh();
      },
    ],
    [
      "checkpoint",
      async () => {
        await call("checkpoint");
        tell("Working configuration saved.");
      },
    ],
  ]);

  async function action(a, i) {
    const run = actions.get(a);
    if (!run) return;
    const index = /^[0-9]+$/.test(i) ? Number(i) : null;
    await run(index);
  }

  // --- Document and window handlers -----------------------------------------------
  document.addEventListener("click", async (ev) => {
    const el = ev.target instanceof Element ? ev.target.closest("[data-action]") : null;
    if (!el) return;
    const focused = document.activeElement === el;
    if (focused) busy = el;
    el.disabled = true;
    try {
      await action(el.getAttribute("data-action"), el.getAttribute("data-id") || "");
    } catch (e) {
      if (modal.open) showError(e);
      else tell(e);
    } finally {
      el.disabled = false;
      if (busy === el) busy = null;
      // An action that drew nothing leaves the control in place: it gets its focus back.
      if (focused && el.isConnected && !modal.open && document.activeElement === document.body)
        el.focus({ preventScroll: true });
    }
  });

  document.addEventListener("input", (ev) => {
    const t = ev.target;
    if (t.id === "search") filter(t.value);
  });

  document.addEventListener("change", async (ev) => {
    const t = ev.target;
    try {
      if (t.id === "active") {
        if (document.activeElement === t) busy = t;
        t.disabled = true;
        try {
          await save((next) => {
            next.Active = t.value;
          });
        } catch (e) {
          render();
          throw e;
        } finally {
          if (busy === t) busy = null;
        }
      } else if (t.id === "file" && t.files && t.files.length > 0) {
        const file = t.files[0];
        if (file.size > 1048576) throw new Error("Choose a file under 1 MiB.");
        raw = await file.text();
        typedIn = null;
        if (textArea) textEditor.release(textArea);
        textArea = null;
        edits += 1;
        report = null;
        render();
      }
    } catch (e) {
      tell(e);
    }
  });

  // Closing the dialog gives the focus back to the control that opened it, or to the
  // page title when a redraw took that control away.
  modal.addEventListener("close", () => {
    const target = find(opener) || $("page");
    opener = null;
    target.focus({ preventScroll: true });
  });

  // Tab and Shift+Tab cycle through the open dialog instead of leaving it.
  document.addEventListener("keydown", (ev) => {
    if (ev.key !== "Tab" || !modal.open) return;
    const stops = [...modal.querySelectorAll("button, input, select, textarea, [tabindex]")].filter(
      (el) => !el.disabled && el.tabIndex >= 0 && el.getClientRects().length > 0,
    );
    if (stops.length === 0) return;
    const first = stops[0],
      last = stops[stops.length - 1];
    const at = document.activeElement;
    const inside = at !== null && modal.contains(at);
    if (ev.shiftKey && (at === first || !inside)) {
      ev.preventDefault();
      last.focus();
    } else if (!ev.shiftKey && (at === last || !inside)) {
      ev.preventDefault();
      first.focus();
    }
  });

  // A file dragged onto the window is neither opened nor shown.
  window.addEventListener("dragover", (ev) => ev.preventDefault());
  window.addEventListener("drop", (ev) => ev.preventDefault());
  // Coming back from the browser during a maintenance check shows what changed.
  window.addEventListener("focus", () => {
    if (page === "Player" && maintenance) refresh().catch(tell);
  });

  // --- Start ----------------------------------------------------------------------
  $("lock").innerHTML = icon("Lock", 18);
  // The title takes the focus after navigation; the dialog is named by its heading.
  $("page").tabIndex = -1;
  modal.setAttribute("aria-labelledby", "modal-title");
  try {
    try {
      state = await call("load");
    } catch (e) {
      loadError = failureText(e);
      state = { SettingsBuild: "", Active: "", Profiles: [], Games: [], History: [], Pending: null };
      page = "Diagnostics";
    }
    await refresh();
  } catch (e) {
    $("content").textContent = failureText(e);
  }
})();
