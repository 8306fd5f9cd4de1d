// The keyboard user's view: where the focus stands after navigation, after an action
// that redraws and after a dialog closes; the caret and scroll that a redraw keeps; the
// dialogs' Tab trap and names; and a name for every control.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  missing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  submitDialog,
  defaultState,
  goTo,
  installPlayer,
  catalogBuild,
  testCatalogBridgePath,
  pageKeys,
  rawText,
} from "./support.mjs";

const skip = await missing(["inspect"]);

const seeded = () => ({
  ...defaultState(),
  Profiles: [
    { Name: "Personal", Preset: "Default", Custom: { DFIntTestFrameCap: "120" } },
    { Name: "Work", Preset: "Balanced", Custom: {} },
  ],
  Games: [{ Name: "Obby", ID: "1818", Profile: "Personal" }],
});

// The focused element as the user would name it: its action and id, or its own id; and
// "(old)" when it was drawn before `markDrawn` ran, so a redraw shows.
const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return "body";
    const name = el.hasAttribute("data-action")
      ? `${el.getAttribute("data-action")}:${el.getAttribute("data-id")}`
      : `#${el.id}`;
    return el.kelvaOld ? `${name} (old)` : name;
  });
const markDrawn = (page) =>
  page.evaluate(() => {
    for (const el of document.querySelectorAll("#nav *, #account *, #content *")) el.kelvaOld = true;
  });

// The selector of a control named as `focused` names it.
const css = (name) => {
  if (name.startsWith("#")) return name;
  const [action, id] = name.split(":");
  return `[data-action="${action}"][data-id="${id}"]`;
};

// Activates a control from the keyboard, as a user tabbing to it and pressing Enter.
async function enter(page, selector) {
  await page.locator(selector).focus();
  await page.keyboard.press("Enter");
}

const isOpen = (page) => page.locator("#modal").evaluate((d) => d.open);

describe("keyboard focus", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function open(t, options = {}) {
    const opened = await openPage(browser, t, { seed: (h) => h.call({ Action: "save", State: seeded() }), ...options });
    await ready(opened.page);
    return opened;
  }

  test("after navigation the page title has the focus and Tab goes on into the page", async (t) => {
    const { page } = await open(t);
    await enter(page, '#nav [data-id="1"]');
    await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Profiles"));
    assert.equal(await focused(page), "#page");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "#active");
    await page.keyboard.press("Tab");
    assert.equal(await focused(page), "profile:");
    // The same with the mouse, and from a button inside the page.
    await goTo(page, "Graphics");
    assert.equal(await focused(page), "#page");
    await enter(page, '[data-action="flags"]');
    await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Flag inspector"));
    assert.equal(await focused(page), "#page");
  });

  // An action that redraws: the focus goes to the control drawn in place of the one used.
  const redraws = [
    { name: "a preset card", on: "Home", use: '[data-action="preset"][data-id="2"]', lands: "preset:2" },
    { name: "Refresh", on: "Diagnostics", use: '[data-action="refresh"]', lands: "refresh:" },
    {
      name: "Use, which becomes a badge: Edit of the same profile",
      on: "Profiles",
      use: '[data-action="activate"][data-id="1"]',
      lands: "profile:1",
    },
  ];
  for (const c of redraws) {
    test(`after ${c.name} the focus stays with it`, async (t) => {
      const { page } = await open(t, {
        bridge: testCatalogBridgePath,
        prepare: (h) => installPlayer(h, { build: catalogBuild }),
      });
      await goTo(page, c.on);
      await markDrawn(page);
      await enter(page, c.use);
      await eventually(async () => assert.equal(await focused(page), c.lands));
    });
  }

  test("after choosing the active profile the focus stays on the selector", async (t) => {
    const { page, harness } = await open(t);
    await page.locator("#active").focus();
    await markDrawn(page);
    await page.locator("#active").selectOption("Work");
    await eventually(async () => assert.equal((await harness.call({ Action: "load" })).Active, "Work"));
    await eventually(async () => assert.equal(await focused(page), "#active"));
  });

  // Closing a dialog gives the focus back to the control that opened it, drawn anew when
  // the dialog's save redrew the page, or to the page title when that control is gone.
  const closings = [
    {
      name: "saved",
      opener: '[data-action="game"][data-id=""]',
      close: (page) => submitDialog(page, { name: "Racing", place: "920587237" }, "Save game"),
      lands: "game:",
      games: 2,
    },
    {
      name: "cancelled",
      opener: '[data-action="game"][data-id=""]',
      close: (page) => press(page.locator("#modal"), "Cancel"),
      lands: "game: (old)",
      games: 1,
    },
    {
      name: "dismissed with Escape",
      opener: '[data-action="game"][data-id="0"]',
      close: (page) => page.keyboard.press("Escape"),
      lands: "game:0 (old)",
      games: 1,
    },
    {
      name: "closed by removing the favorite it edits",
      opener: '[data-action="game"][data-id="0"]',
      close: (page) => press(page.locator("#modal"), "Remove favorite"),
      lands: "#page",
      games: 0,
    },
  ];
  for (const c of closings) {
    test(`a dialog ${c.name} gives the focus back`, async (t) => {
      const { page, harness } = await open(t);
      await markDrawn(page);
      await enter(page, c.opener);
      assert.equal(await isOpen(page), true);
      await c.close(page);
      await eventually(async () => assert.equal(await isOpen(page), false));
      await eventually(async () => assert.equal(await focused(page), c.lands));
      assert.equal((await harness.call({ Action: "load" })).Games.length, c.games);
    });
  }

  test("the inspector text area keeps its caret and scroll across a redraw", async (t) => {
    const { page } = await open(t);
    await goTo(page, "FastFlags");
    const text = `{\n${Array.from({ length: 200 }, (_, i) => `  "FFlagEntry${i}": "${i}"`).join(",\n")}\n}`;
    await page.locator("#raw").fill(text);
    const place = (el) => [
      el.kelvaOld === true,
      el.selectionStart,
      el.selectionEnd,
      el.selectionDirection,
      el.scrollTop,
    ];
    const before = await page.locator("#raw").evaluate((el) => {
      el.setSelectionRange(1500, 1520, "backward");
      el.scrollTop = 900;
      return el.scrollTop;
    });
    assert.ok(before > 0);
    await markDrawn(page);
    // Inspecting leaves the text area in place and adds the report below it.
    await enter(page, '[data-action="inspect"]');
    await eventually(async () => assert.equal(await page.locator("#findings tr").count(), 200));
    assert.deepEqual(await page.locator("#raw").evaluate(place), [true, 1500, 1520, "backward", before]);
    assert.equal(await focused(page), "inspect: (old)");
    // Choosing the active profile redraws the page, the text area with it.
    await page.locator("#active").selectOption("Work");
    await eventually(async () =>
      assert.deepEqual(await page.locator("#raw").evaluate(place), [false, 1500, 1520, "backward", before]),
    );
    assert.equal(await rawText(page), text);
  });

  test("the window keeps its scroll across a redraw", async (t) => {
    const many = {
      ...defaultState(),
      Profiles: Array.from({ length: 30 }, (_, i) => ({ Name: `Profile ${i}`, Preset: "Default", Custom: {} })),
      Active: "Profile 0",
    };
    const { page } = await open(t, {
      seed: (h) => h.call({ Action: "save", State: many }),
      viewport: { width: 760, height: 560 },
    });
    await goTo(page, "Profiles");
    const use = page.locator('[data-action="activate"][data-id="28"]');
    await use.scrollIntoViewIfNeeded();
    const y = await page.evaluate(() => window.scrollY);
    assert.ok(y > 1000);
    await markDrawn(page);
    await enter(page, '[data-action="activate"][data-id="28"]');
    await eventually(async () => assert.equal(await page.locator("#active").inputValue(), "Profile 28"));
    assert.equal(await focused(page), "profile:28");
    assert.equal(await page.evaluate(() => window.scrollY), y);
  });
});

describe("dialogs", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  // Each dialog, how it opens, its name, and its Tab stops in order.
  const dialogs = [
    { name: "Add game", on: "Home", opener: "game:", stops: ["#name", "#place", "#associated", "cancel:", "#submit"] },
    {
      name: "Edit favorite",
      on: "Home",
      opener: "game:0",
      stops: ["#name", "#place", "#associated", "remove:0", "cancel:", "#submit"],
    },
    { name: "Edit profile", on: "Profiles", opener: "profile:0", stops: ["#name", "#preset", "cancel:", "#submit"] },
    { name: "Export Custom", on: "FastFlags", opener: "export:", stops: ["#exported", "cancel:", "#submit"] },
    { name: "Restore settings", on: "Diagnostics", opener: "previous:", stops: ["cancel:", "#submit"] },
  ];
  for (const d of dialogs) {
    test(`${d.name}: named by its title, Tab and Shift+Tab stay inside`, async (t) => {
      const { page } = await openPage(browser, t, { seed: (h) => h.call({ Action: "save", State: seeded() }) });
      await ready(page);
      await goTo(page, d.on);
      await enter(page, `#content ${css(d.opener)}`);
      assert.equal(await page.getByRole("dialog", { name: d.name, exact: true }).count(), 1);
      await page.locator('#modal button[type="submit"]').evaluate((b) => {
        b.id = "submit";
      });
      await page.locator(`#modal ${css(d.stops[0])}`).focus();
      // Once round with each key, back to the start.
      const walk = async (key) => {
        const seen = [await focused(page)];
        for (const _ of d.stops) {
          await page.keyboard.press(key);
          seen.push(await focused(page));
        }
        return seen;
      };
      assert.deepEqual(await walk("Tab"), [...d.stops, d.stops[0]]);
      assert.deepEqual(await walk("Shift+Tab"), [d.stops[0], ...[...d.stops].reverse()]);
    });
  }
});

describe("accessible names", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  // The browser's own accessibility tree: every control it exposes has a name.
  async function unnamed(page) {
    const session = await page.context().newCDPSession(page);
    const { nodes } = await session.send("Accessibility.getFullAXTree");
    await session.detach();
    const controls = new Set([
      "button",
      "checkbox",
      "combobox",
      "textbox",
      "searchbox",
      "spinbutton",
      "progressbar",
      "dialog",
    ]);
    return nodes
      .filter((n) => !n.ignored && controls.has(n.role?.value) && !(n.name?.value || "").trim())
      .map((n) => n.role.value);
  }

  test("every control, icon or not, has a name on every page and in the dialogs", async (t) => {
    const { page } = await openPage(browser, t, { seed: (h) => h.call({ Action: "save", State: seeded() }) });
    await ready(page);
    const found = {};
    for (const key of pageKeys) {
      await goTo(page, key);
      if (key === "FastFlags") {
        await page.locator("#raw").fill('{"FFlagA": "1"}');
        await press(page.locator("#content"), "Inspect");
        await eventually(async () => assert.equal(await page.locator("#search").count(), 1));
      }
      found[key] = await unnamed(page);
    }
    await press(page.locator("#content"), "Restore working");
    found.restore = await unnamed(page);
    await press(page.locator("#modal"), "Cancel");
    await goTo(page, "FastFlags");
    await press(page.locator("#content"), "Export Custom");
    found.export = await unnamed(page);
    assert.deepEqual(found, { ...Object.fromEntries(pageKeys.map((key) => [key, []])), restore: [], export: [] });
  });
});
