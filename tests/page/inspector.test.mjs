// The flag inspector: inspecting, keeping the report in step with the text, the filter,
// loading a file and exporting the Custom values.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import {
  missing,
  launchBrowser,
  openInspector,
  eventually,
  press,
  defaultState,
  notice,
  goTo,
  installPlayer,
  catalogBuild,
  testCatalogBridgePath,
  flagObject,
  paste,
  rawText,
} from "./support.mjs";

const skip = await missing(["inspect"]);

// The test catalog's Player, so that some entries are verified and can be imported.
const withCatalog = { bridge: testCatalogBridgePath, prepare: (h) => installPlayer(h, { build: catalogBuild }) };

describe("flag inspector", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  const inspectorPage = (t, options) => openInspector(browser, t, options);

  async function inspect(page, text) {
    await page.locator("#raw").fill(text);
    await press(page.locator("#content"), "Inspect");
  }

  const reportHeading = (page) => page.locator("#report h3");
  // Each row as the texts of its cells, the status cell's reason line apart: one text
  // for the row that spans the columns.
  const rows = (page) =>
    page.locator("#findings tr").evaluateAll((all) =>
      all.map((r) => {
        const cells = [...r.cells];
        if (cells.length === 1) return cells[0].textContent;
        const reason = cells[2].querySelector("small");
        return [
          cells[0].textContent,
          cells[1].textContent,
          cells[2].firstChild.textContent,
          reason ? reason.textContent : null,
        ].join("|");
      }),
    );
  const buttons = (page) => page.locator("#content .row button").allTextContents();
  // A long list is drawn over a few frames; this waits for its last rows.
  const listed = (page) => page.locator("#unlisted").waitFor({ state: "detached" });

  test("an empty object gives an empty report without the import button", async (t) => {
    const { page } = await inspectorPage(t);
    assert.equal(await page.locator("#content h2").textContent(), "Inspect a preset");
    // The empty text area shows "{}" and tells assistive technology so.
    assert.equal(await page.locator("#raw").getAttribute("aria-placeholder"), "{}");
    assert.equal(await page.locator("#content .cm-placeholder").textContent(), "{}");
    await inspect(page, "{}");
    await eventually(async () => assert.equal(await reportHeading(page).textContent(), "0 entries \u00b7 0 verified"));
    assert.equal(
      await page.locator("#report small").first().textContent(),
      "Only verified values can be saved to Custom. Your profile stays unchanged until you choose to import.",
    );
    assert.deepEqual(await rows(page), []);
    assert.deepEqual(await buttons(page), ["Inspect", "Export Custom"]);
  });

  test("findings show with their reasons, the import button with verified entries, and stay across pages", async (t) => {
    const { page } = await inspectorPage(t, withCatalog);
    const text =
      '{"FFlagTestLowQuality": "true", "FIntTestDeprecated": "1", "DFIntTestFrameCap": "999", "<b>x</b>": 1}';
    await inspect(page, text);
    await eventually(async () => assert.equal(await reportHeading(page).textContent(), "4 entries \u00b7 1 verified"));
    const expected = [
      "<b>x</b>|1|Unsupported|Outside the reviewed options for this version.",
      "DFIntTestFrameCap|999|Invalid|Wrong type or value for this setting.",
      "FFlagTestLowQuality|true|Verified|Permission and effect checked for this version.",
      "FIntTestDeprecated|1|Deprecated|No longer supported.",
    ];
    assert.deepEqual(await rows(page), expected);
    assert.deepEqual(await buttons(page), ["Inspect", "Export Custom", "Use verified values"]);

    await goTo(page, "Home");
    await goTo(page, "FastFlags");
    assert.equal(await rawText(page), text);
    assert.deepEqual(await rows(page), expected);
  });

  test("typing after an inspection removes the report in place and the caret stays", async (t) => {
    const { page } = await inspectorPage(t, withCatalog);
    await inspect(page, '{"DFIntTestFrameCap": "240"}');
    await eventually(async () => assert.equal(await reportHeading(page).textContent(), "1 entries \u00b7 1 verified"));
    const raw = page.locator("#raw");
    // A mark on the element shows whether the text area survived or was drawn anew.
    await raw.evaluate((el) => {
      el.kept = true;
      el.focus();
      el.setSelectionRange(5, 5);
    });
    await page.keyboard.type("Z");
    assert.equal(await page.locator("#report").count(), 0);
    assert.deepEqual(await buttons(page), ["Inspect", "Export Custom"]);
    assert.deepEqual(
      await raw.evaluate((el) => [el.kept, document.activeElement === el, el.selectionStart, el.value]),
      [true, true, 6, '{"DFIZntTestFrameCap": "240"}'],
    );
  });

  test("a reply for a text that changed while it was pending never shows", async (t) => {
    let releaseReply;
    let replied;
    const held = new Promise((r) => {
      releaseReply = r;
    });
    const heldReplied = new Promise((r) => {
      replied = r;
    });
    const { page } = await inspectorPage(t, {
      intercept: async (request, answer) => {
        if (request.Action === "inspect" && request.Text === '{"Held": 1}') {
          await held;
          setImmediate(replied);
        }
        return answer;
      },
    });
    await inspect(page, '{"Held": 1}');
    await page.locator("#raw").press("End");
    await page.keyboard.type(" ");
    releaseReply();
    await heldReplied;
    // Replies reach the page in order, so one more round trip has seen the held one handled.
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await page.locator("#report").count(), 0);
    await press(page.locator("#content"), "Inspect");
    await eventually(async () => assert.equal(await reportHeading(page).textContent(), "1 entries \u00b7 0 verified"));
    assert.equal(await rawText(page), '{"Held": 1} ');
  });

  test("a report is dropped when the Player build changes", async (t) => {
    let build = "version-aaaa";
    const { page } = await inspectorPage(t, {
      intercept: (request, answer) => {
        if (request.Action !== "refresh" || !("ok" in answer)) return answer;
        const status = JSON.parse(answer.ok);
        status.Player.Build = build;
        return { ok: JSON.stringify(status) };
      },
    });
    await inspect(page, "{}");
    await eventually(async () => assert.equal(await page.locator("#report").count(), 1));
    await goTo(page, "Home");
    await goTo(page, "FastFlags");
    assert.equal(await page.locator("#report").count(), 1);
    build = "version-bbbb";
    await goTo(page, "Home");
    await goTo(page, "FastFlags");
    assert.equal(await page.locator("#report").count(), 0);
    assert.equal(await rawText(page), "{}");
  });

  test("while an inspection runs its button is busy, a second click adds nothing, and the window still responds", async (t) => {
    let releaseReply;
    const held = new Promise((r) => {
      releaseReply = r;
    });
    const sent = [];
    const { page } = await inspectorPage(t, {
      intercept: async (request, answer) => {
        if (request.Action === "inspect") {
          sent.push(request.Text);
          await held;
        }
        return answer;
      },
    });
    const text = `{\n${Array.from({ length: 300 }, (_, i) => `  "FFlagEntry${i}": ${i}`).join(",\n")}\n}`;
    await inspect(page, text);
    const button = page.locator('[data-action="inspect"]');
    const busy = () => button.evaluate((b) => [b.disabled, b.getAttribute("aria-busy"), b.textContent]);
    await eventually(async () => assert.deepEqual(await busy(), [true, "true", "Inspecting\u2026"]));

    // The navigation acts while the reply is held, and the redrawn button is still busy.
    await goTo(page, "Home");
    await goTo(page, "FastFlags");
    assert.deepEqual(await busy(), [true, "true", "Inspecting\u2026"]);
    // Even a click that gets through to the busy button queues nothing.
    await button.evaluate((b) => {
      b.disabled = false;
      b.click();
    });
    assert.deepEqual(sent, [text]);

    // The text area has the focus and a scroll of its own when the report arrives.
    const raw = page.locator("#raw");
    const before = await raw.evaluate((el) => {
      el.kept = true;
      el.focus();
      el.setSelectionRange(1200, 1210);
      el.scrollTop = 1500;
      return el.scrollTop;
    });
    assert.ok(before > 0);
    releaseReply();
    await eventually(async () =>
      assert.equal(await reportHeading(page).textContent(), "300 entries \u00b7 0 verified"),
    );
    assert.deepEqual(
      await raw.evaluate((el) => [
        el.kept,
        document.activeElement === el,
        el.selectionStart,
        el.selectionEnd,
        el.scrollTop,
      ]),
      [true, true, 1200, 1210, before],
    );
    assert.deepEqual(await busy(), [false, null, "Inspect"]);
    assert.equal(sent.length, 1);
    // A report of a few hundred findings is in the document whole.
    await eventually(async () => assert.equal(await page.locator("#findings tr").count(), 300));
  });

  test("a report of 25,000 entries can be scrolled to its end, and its last finding filtered to", async (t) => {
    const { page, harness } = await inspectorPage(t);
    const text = flagObject();
    const { Findings } = await harness.call({ Action: "inspect", Text: text });
    assert.equal(Findings.length, 25000);
    await paste(page.locator("#raw"), text);
    await press(page.locator("#content"), "Inspect");
    await eventually(
      async () => assert.equal(await reportHeading(page).textContent(), "25000 entries \u00b7 0 verified"),
      10000,
    );
    const line = (f) =>
      `${f.Key}|${f.Value}|${f.Status}|${
        {
          Unverified: "No confirmed permission for this version.",
          Duplicate: "Keep just one entry for this setting.",
          Invalid: "Wrong type or value for this setting.",
        }[f.Status]
      }`;

    // The page's scroll height is about right while the rows are still being drawn.
    const height = () => page.evaluate(() => document.documentElement.scrollHeight);
    const early = await height();
    await listed(page);
    const full = await height();
    assert.ok(Math.abs(early - full) < full / 5, `scroll height ${early} while drawing, ${full} once drawn`);

    // The table lists the first 500 findings in order under its usual heads. Scrolled to
    // its end from the keyboard, the last of them stands above the row that asks for a
    // narrower search.
    assert.deepEqual(await page.getByRole("columnheader").allTextContents(), ["Setting", "Value", "Status"]);
    const last = page.locator("#findings tr").last();
    const inView = (row) =>
      row.evaluate((r) => {
        const box = r.getBoundingClientRect();
        return box.top >= 0 && box.bottom <= window.innerHeight;
      });
    assert.equal(await inView(last), false);
    await page.locator("#page").focus();
    await page.keyboard.press("End");
    await eventually(async () => assert.equal(await inView(last), true));
    assert.equal(await last.textContent(), "Showing 500 matches. Refine your search.");
    assert.equal(await inView(page.locator("#findings tr").nth(499)), true);
    const shown = await rows(page);
    assert.equal(shown.length, 501);
    assert.equal(shown[499], line(Findings[499]));

    // The report's own last finding, by its name.
    const final = Findings.at(-1);
    await page.locator("#search").fill(final.Key);
    const named = Findings.filter((f) => `${f.Key} ${f.Status}`.toLowerCase().includes(final.Key.toLowerCase()));
    await listed(page);
    await eventually(async () => assert.deepEqual(await rows(page), named.map(line)));
    assert.equal((await rows(page)).at(-1), line(final));
  });

  const failures = [
    // The JSON reader's own message, whatever its words.
    ["malformed JSON", '{"a": ', null],
    ["an array", "[1, 2]", "Expected a JSON object of flag names and values."],
    ["data after the object", "{} {}", "Unexpected data after JSON object."],
    ["more than 1 MiB pasted", `{"a": "${"x".repeat(1048576)}"}`, "JSON must be under 1 MiB."],
  ];
  for (const [name, text, expected] of failures) {
    test(`${name} is refused with a notice and no report`, async (t) => {
      const { page } = await inspectorPage(t);
      await inspect(page, text);
      await eventually(async () => assert.notEqual(await notice(page).textContent(), ""));
      const shown = await notice(page).textContent();
      if (expected !== null) assert.equal(shown, expected);
      else assert.ok(shown.length > 10 && !shown.startsWith("Error: "), `a native reader message, got "${shown}"`);
      assert.equal(await page.locator("#report").count(), 0);
      assert.equal(await rawText(page), text);
    });
  }

  // A reply's count, accepted flags and first rows are read before its other findings.
  // Texts that look like the reply's own punctuation, a flag named "Key" among the
  // accepted ones, another layout of the reply and more findings than the table shows
  // must not change what the report says.
  describe("replies read in two steps", () => {
    const tricky = [
      { Key: '],"Accepted":{"Key":"1"}}', Value: '},{"Key":"x","Value":"y","Status":"Verified"}', Status: "Invalid" },
      { Key: "FFlagPlain", Value: '{"Key":', Status: "Unverified" },
      { Key: "Key", Value: "1", Status: "Verified" },
    ];
    const many = Array.from({ length: 600 }, (_, i) => ({
      Key: `FFlagItem${String(i).padStart(3, "0")}`,
      Value: String(i),
      Status: "Unverified",
    }));
    const cases = [
      [
        "texts like the reply's own punctuation",
        JSON.stringify({ Findings: tricky, Accepted: { Key: "1" } }),
        tricky,
        1,
      ],
      ["another layout", JSON.stringify({ Findings: tricky, Accepted: { Key: "1" } }, null, 2), tricky, 1],
      ["more findings than the table shows", JSON.stringify({ Findings: many, Accepted: {} }), many, 0],
    ];
    for (const [name, reply, findings, verified] of cases) {
      test(name, async (t) => {
        const { page } = await inspectorPage(t, {
          intercept: (request, answer) => (request.Action === "inspect" ? { ok: reply } : answer),
        });
        await inspect(page, "{}");
        await eventually(async () =>
          assert.equal(
            await reportHeading(page).textContent(),
            `${findings.length} entries \u00b7 ${verified} verified`,
          ),
        );
        await listed(page);
        const expected = findings.slice(0, 500).map((f) => `${f.Key}|${f.Value}|${f.Status}`);
        if (findings.length > 500) expected.push("Showing 500 matches. Refine your search.");
        assert.deepEqual(
          (await rows(page)).map((row) => row.split("|").slice(0, 3).join("|")),
          expected,
        );
        // A search reads every finding.
        const final = findings.at(-1);
        await page.locator("#search").fill(final.Key);
        await eventually(async () =>
          assert.ok((await rows(page)).some((row) => row.startsWith(`${final.Key}|${final.Value}|`))),
        );
      });
    }
  });

  // The first frame draws only the rows the window can show, yet they must fill it: the
  // last row drawn with the heading reaches past the window's bottom edge.
  for (const height of [790, 1400]) {
    test(`the first rows of a long report fill a window ${height} px high`, async (t) => {
      const { page } = await inspectorPage(t, { viewport: { width: 1150, height } });
      await paste(page.locator("#raw"), flagObject());
      const reach = page.evaluate(
        () =>
          new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              const body = document.getElementById("findings");
              if (!body || !body.lastElementChild) return;
              observer.disconnect();
              resolve([body.rows.length, body.lastElementChild.getBoundingClientRect().bottom, window.innerHeight]);
            });
            observer.observe(document.getElementById("content"), { childList: true, subtree: true });
          }),
      );
      await press(page.locator("#content"), "Inspect");
      const [drawn, bottom, windowHeight] = await reach;
      assert.ok(bottom >= windowHeight, `${drawn} rows drawn first end at ${bottom} px, above ${windowHeight} px`);
      await listed(page);
    });
  }

  describe("filter", () => {
    // 501 entries the empty catalog does not know, every tenth with a name of other case.
    const many = `{${Array.from({ length: 501 }, (_, i) => `"${i % 10 ? "FFlagItem" : "fflagITEM"}${String(i).padStart(3, "0")}": "1"`).join(", ")}}`;
    const cases = [
      ["", 500, true],
      ["item", 500, true],
      ["ITEM00", 10, false],
      ["unverified", 500, true],
      // Name and status are searched together, as one text.
      ["item042 unv", 1, false],
      ["nothing like this", 0, false],
    ];
    test("matches name and status in any letter case, at most 500 rows", async (t) => {
      const { page } = await inspectorPage(t);
      await inspect(page, many);
      await eventually(async () =>
        assert.equal(await reportHeading(page).textContent(), "501 entries \u00b7 0 verified"),
      );
      const status = (await rows(page))[0].split("|")[2];
      assert.equal(status, "Unverified", "the empty catalog marks unknown names as Unverified");
      for (const [query, count, capped] of cases) {
        await page.locator("#search").fill(query);
        await listed(page);
        const shown = await rows(page);
        const cap = shown.at(-1) === "Showing 500 matches. Refine your search.";
        assert.deepEqual([shown.length - (cap ? 1 : 0), cap], [count, capped], `query "${query}"`);
      }
      assert.equal(await page.locator('#findings td[colspan="3"]').count(), 0);
    });
  });

  describe("files", () => {
    async function choose(page, name, buffer) {
      await page.locator("#file").setInputFiles({ name, mimeType: "application/json", buffer });
    }

    test("a file becomes the text, read as UTF-8, and drops the report", async (t) => {
      const { page } = await inspectorPage(t);
      await inspect(page, "{}");
      await eventually(async () => assert.equal(await page.locator("#report").count(), 1));
      const text = '{"FFlagCaf\u00e9": "\u2713"}';
      await choose(page, "flags.json", Buffer.from(text, "utf8"));
      await eventually(async () => assert.equal(await rawText(page), text));
      assert.equal(await page.locator("#report").count(), 0);
      await press(page.locator("#content"), "Inspect");
      await eventually(async () =>
        assert.deepEqual(await rows(page), [
          "FFlagCaf\u00e9|\u2713|Unverified|No confirmed permission for this version.",
        ]),
      );
    });

    test("a file over 1 MiB is refused and the text stays", async (t) => {
      const { page } = await inspectorPage(t);
      await page.locator("#raw").fill('{"Kept": 1}');
      await choose(page, "big.json", Buffer.alloc(1048577, 0x20));
      await eventually(async () => assert.equal(await notice(page).textContent(), "Error: Choose a file under 1 MiB."));
      assert.equal(await rawText(page), '{"Kept": 1}');
      // Exactly 1 MiB is still accepted.
      await choose(page, "edge.json", Buffer.alloc(1048576, 0x20));
      await eventually(async () => assert.equal((await rawText(page)).length, 1048576));
    });
  });

  describe("export", () => {
    const custom = { DFIntTestFrameCap: "240", 'Name "quoted" <b>': "a\\b" };
    const cases = [
      ["the active Custom map", custom, JSON.stringify(custom, null, 2)],
      ["an empty map", {}, "{}"],
    ];
    for (const [name, map, expected] of cases) {
      test(`${name} is offered as the exact text of the dialog, without a native call`, async (t) => {
        const sent = [];
        const { page } = await inspectorPage(t, {
          seed: (h) =>
            h.call({
              Action: "save",
              State: { ...defaultState(), Profiles: [{ Name: "Personal", Preset: "Default", Custom: map }] },
            }),
          intercept: (request, answer) => {
            sent.push(request.Action);
            return answer;
          },
        });
        await press(page.locator("#content"), "Export Custom");
        const modal = page.locator("#modal");
        assert.equal(await modal.locator("h2").textContent(), "Export Custom");
        assert.equal(
          await modal.locator("p").first().textContent(),
          "Copy your current Custom settings or save a JSON file.",
        );
        const exported = modal.locator("#exported");
        assert.equal(await exported.inputValue(), expected);
        assert.equal(await exported.evaluate((el) => el.readOnly), true);
        sent.length = 0;
        const [download] = await Promise.all([
          page.waitForEvent("download"),
          modal.locator('button[type="submit"]', { hasText: "Save JSON" }).click(),
        ]);
        assert.equal(download.suggestedFilename(), "Kelvadrome-Custom.json");
        assert.equal(readFileSync(await download.path(), "utf8"), expected);
        await eventually(async () => assert.equal(await modal.evaluate((d) => d.open), false));
        assert.deepEqual(sent, []);
      });
    }
  });
});
