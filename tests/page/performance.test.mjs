// The Performance page: the A/B cycle on a fake installation with a fake PresentMon,
// the capture progress as the snapshots report it, and the comparison cards.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import {
  missing,
  playerMissing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  defaultState,
  notice,
  content,
  goTo,
  installPlayer,
  installPresentMon,
  stopProcessesUnder,
  testCatalogBridgePath,
  catalogBuild,
} from "./support.mjs";

const skip = await missing();
const skipCycle =
  skip ||
  (!existsSync(testCatalogBridgePath) && `test-catalog harness not built at ${testCatalogBridgePath}`) ||
  (await playerMissing());

const DOT = " \u00b7 ";
const SLASH = " \u00a0 / \u00a0 ";
const relaunchNotice =
  "For B, relaunch the same favorite with a different verified preset on the same Player build. Keep the same server and scenario.";
const conditionsNotice = "Conditions changed or were not confirmed. These runs are not directly comparable.";
const pingError = "Error: Enter a non-negative ping or leave it empty.";

const obby = { Name: "Obby", ID: "1818", Profile: "Personal" };
const favoriteWith = (preset, more = {}) => ({
  ...defaultState(),
  SettingsBuild: catalogBuild,
  Profiles: [{ Name: "Personal", Preset: preset, Custom: {} }],
  Games: [obby],
  ...more,
});

// A complete stored run, as the native side records it.
const run = (preset, more = {}) => ({
  Game: "1818",
  Scenario: "Lap of the island",
  Build: catalogBuild,
  Preset: preset,
  Date: "2025-03-01T10:00:00Z",
  Stats: { FPS: 98.5, Low: 40, Seconds: 60.9 },
  Ping: null,
  ...more,
});

// What the user reads of the page's parts.
const h3 = (scope) => scope.locator("h3").first().textContent();
const runABox = (page) => page.locator("#content .box").filter({ has: page.locator("h3", { hasText: /^A \u00b7 / }) });
const buttons = (page) => page.locator("#content button").allTextContents();
// The heading of the last box above the history: the body's, or A's when the body has no box.
const bodyHeading = (page) => page.locator("#content .box:not(:has(table)) h3").last().textContent();

describe("the A/B cycle on an installed Player", { skip: skipCycle || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function open(t, state, { tool = true } = {}) {
    let presentMon = null;
    const opened = await openPage(browser, t, {
      bridge: testCatalogBridgePath,
      prepare: (h) => {
        installPlayer(h, { build: catalogBuild });
        if (tool) presentMon = installPresentMon(h);
        // History and Pending are kept by the native side, never sent by the page.
        h.writeData("state.json", JSON.stringify(state, null, 2));
      },
    });
    t.after(() => stopProcessesUnder(opened.harness.root));
    await ready(opened.page);
    return { ...opened, presentMon };
  }

  // Plays the favorite from Home and opens the Performance page once the Player runs.
  // An earlier launch's notice is cleared first, so only this launch's detection counts.
  async function launchObby(page) {
    await goTo(page, "Home");
    await page.evaluate(() => {
      document.getElementById("notice").textContent = "";
    });
    await press(page.locator("#content .box").filter({ hasText: "Obby" }), "Play");
    await eventually(
      async () => assert.equal(await notice(page).textContent(), "Roblox Player detected. Check that the game loaded."),
      20000,
    );
    await goTo(page, "Performance");
  }

  // Refreshes until the page's check holds. Each check waits for its own refresh's
  // redraw, so a late one cannot wipe what the test types next.
  const untilShown = (page, check, timeout) =>
    eventually(async () => {
      await press(page.locator("#content .heading").first(), "Refresh");
      await page.locator('#content .heading button[data-action="refresh"]:not([disabled])').waitFor();
      await check();
    }, timeout);

  async function playObby(page, expectedHeading) {
    await launchObby(page);
    await untilShown(page, async () => assert.equal(await bodyHeading(page), expectedHeading), 20000);
  }

  // Starts a capture and checks the start-delay view while PresentMon still holds back.
  async function startCapture(page) {
    await press(content(page), "Start capture");
    await eventually(async () =>
      assert.match(await bodyHeading(page), /^Return to Roblox \u00b7 starting in [1-5] s$/),
    );
    const progress = page.getByRole("progressbar", { name: "Estimated capture progress" });
    assert.equal(await progress.getAttribute("value"), "0");
  }

  // Ends the fake Player and waits until the page no longer follows its launch.
  async function endPlayer(page, harness) {
    stopProcessesUnder(harness.root);
    await untilShown(page, async () => assert.equal(await bodyHeading(page), "Start with a favorite"), 10000);
  }

  test("run A, a refused ping, a relaunch with the same preset, then run B into a comparison", async (t) => {
    const { page, harness, presentMon } = await open(t, favoriteWith("Performance"));
    await goTo(page, "Performance");
    assert.equal(await bodyHeading(page), "Start with a favorite");
    assert.equal(
      await page.locator("#content p").nth(1).textContent(),
      "Launch a saved game from Home, wait for it to load, then return here.",
    );
    assert.equal(await page.locator("#content > p").last().textContent(), "No comparisons recorded yet.");
    await press(content(page), "Open Home");
    await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Home"));

    // Run A: a fresh scenario field, then the held start delay, then the result.
    await playObby(page, `Run A${DOT}Performance${DOT}Place 1818`);
    const scenario = page.locator("#scenario");
    assert.deepEqual(await scenario.evaluate((f) => [f.value, f.readOnly, f.maxLength, f.placeholder]), [
      "",
      false,
      120,
      "e.g. One lap around the island",
    ]);
    assert.equal(await runABox(page).count(), 0);
    await scenario.fill("Lap of the island");
    await startCapture(page);
    assert.equal(await page.getByRole("button", { name: "Start capture" }).count(), 0);
    presentMon.release();
    await eventually(
      async () => assert.equal(await bodyHeading(page), `Performance${DOT}98.5 FPS${DOT}40.0 FPS 1% lows`),
      20000,
    );
    const ping = page.locator("#ping");
    assert.deepEqual(await ping.evaluate((f) => [f.type, f.min, f.step, f.placeholder, f.value]), [
      "number",
      "0",
      "any",
      "Unavailable",
      "",
    ]);
    assert.equal(await page.locator("#changed").count(), 0);
    assert.deepEqual(await buttons(page), ["Refresh", "Save as A", "Discard capture"]);

    // A negative ping is the page's own refusal: nothing is recorded, the result stays.
    await ping.fill("-1");
    await press(content(page), "Save as A");
    await eventually(async () => assert.equal(await notice(page).textContent(), pingError));
    assert.equal((await harness.call({ Action: "load" })).Pending, null);
    assert.equal(await ping.inputValue(), "-1");
    assert.equal(await bodyHeading(page), `Performance${DOT}98.5 FPS${DOT}40.0 FPS 1% lows`);

    await ping.fill("35.5");
    await press(content(page), "Save as A");
    const a = runABox(page);
    await eventually(async () => assert.equal(await h3(a), `A${DOT}Performance${DOT}98.5 FPS`));
    assert.deepEqual(await a.locator("small").allTextContents(), [
      `Lap of the island${DOT}Obby${DOT}${catalogBuild}`,
      `1% lows${DOT}40.0 FPS${SLASH}Ping${DOT}35.5 ms`,
    ]);
    const { Pending } = await harness.call({ Action: "load" });
    const measured = { Date: undefined, Stats: undefined };
    assert.deepEqual({ ...Pending, ...measured }, { ...run("Performance", { Ping: 35.5 }), ...measured });
    assert.deepEqual([Pending.Stats.Low, Pending.Stats.Seconds], [40, 60.9]);

    // The launch still followed has A's preset, and so has a relaunch of it: only "Open Home".
    const onlyHome = async () => {
      assert.deepEqual(await buttons(page), ["Refresh", "Discard A", "Open Home"]);
      assert.equal(await page.locator("#scenario").count(), 0);
      assert.equal(await a.locator(".info").textContent(), relaunchNotice);
    };
    await onlyHome();
    await endPlayer(page, harness);
    assert.equal(await a.locator(".info").textContent(), relaunchNotice);
    await launchObby(page);
    await untilShown(page, onlyHome, 20000);

    // Another preset for the favorite, a new launch: run B on A's scenario.
    await endPlayer(page, harness);
    await goTo(page, "Home");
    await page.locator("button.preset", { hasText: "Balanced" }).click();
    await eventually(async () =>
      assert.equal(await page.locator("button.preset", { hasText: "Balanced" }).getAttribute("aria-pressed"), "true"),
    );
    await playObby(page, `Run B${DOT}Balanced${DOT}Place 1818`);
    assert.deepEqual(await scenario.evaluate((f) => [f.value, f.readOnly]), ["Lap of the island", true]);
    assert.equal(await a.locator(".info").count(), 0);
    presentMon.hold();
    await startCapture(page);
    // During the capture A can be neither discarded nor told to relaunch.
    assert.deepEqual(await a.locator("button, .info").count(), 0);
    presentMon.release();
    await eventually(
      async () => assert.equal(await bodyHeading(page), `Balanced${DOT}98.5 FPS${DOT}40.0 FPS 1% lows`),
      20000,
    );
    assert.equal(await page.locator("#changed").isChecked(), true);
    assert.equal(await page.locator("label.check").textContent(), "Server or conditions changed, or unknown");
    assert.deepEqual(await buttons(page), ["Refresh", "Compare A and B", "Discard capture"]);

    await press(content(page), "Compare A and B");
    const card = page.locator("#content .box:has(table)");
    await eventually(async () => assert.equal(await card.count(), 1));
    assert.equal(await runABox(page).count(), 0);
    const stored = await harness.call({ Action: "load" });
    assert.equal(stored.Pending, null);
    assert.equal(stored.History.length, 1);
    const { A, B, Changed } = stored.History[0];
    assert.deepEqual(
      [A.Preset, A.Ping, B.Preset, B.Ping, B.Scenario, Changed],
      ["Performance", 35.5, "Balanced", null, "Lap of the island", true],
    );

    assert.equal(await h3(card), "Lap of the island");
    assert.equal(await card.locator(".mode").textContent(), "Check conditions");
    const date = await page.evaluate((d) => new Date(d).toLocaleDateString(), B.Date);
    assert.equal(await card.locator("small").first().textContent(), `Place 1818${DOT}${catalogBuild}${DOT}${date}`);
    assert.equal(await card.locator(".info").textContent(), conditionsNotice);
    assert.deepEqual(await card.locator("tbody tr").evaluateAll((rows) => rows.map((r) => r.innerText.split("\t"))), [
      ["Average FPS", "98.5", "98.5", "0.0"],
      ["1% lows", "40.0", "40.0", "0.0"],
      ["Ping (ms)", "35.5", "Unavailable", "\u2014"],
    ]);
    // The Balanced launch is still followed, with nothing stored: a new run A may start.
    assert.equal(await bodyHeading(page), `Run A${DOT}Balanced${DOT}Place 1818`);
  });

  test('"Discard capture" drops only the result; "Discard A" then drops A', async (t) => {
    const seeded = favoriteWith("Performance", { Pending: run("Default", { Ping: 20 }) });
    const { page, harness, presentMon } = await open(t, seeded);
    await playObby(page, `Run B${DOT}Performance${DOT}Place 1818`);
    await startCapture(page);
    presentMon.release();
    await eventually(
      async () => assert.equal(await bodyHeading(page), `Performance${DOT}98.5 FPS${DOT}40.0 FPS 1% lows`),
      20000,
    );

    await press(content(page), "Discard capture");
    await eventually(async () => assert.equal(await bodyHeading(page), `Run B${DOT}Performance${DOT}Place 1818`));
    assert.equal((await harness.call({ Action: "refresh" })).Result, null);
    assert.deepEqual(await harness.call({ Action: "load" }), seeded);
    const a = runABox(page);
    assert.equal(await h3(a), `A${DOT}Default${DOT}98.5 FPS`);
    assert.equal(await a.locator("small").last().textContent(), `1% lows${DOT}40.0 FPS${SLASH}Ping${DOT}20.0 ms`);

    await press(a, "Discard A");
    await eventually(async () => assert.equal(await runABox(page).count(), 0));
    assert.deepEqual(await harness.call({ Action: "load" }), { ...seeded, Pending: null });
    assert.equal(await bodyHeading(page), `Run A${DOT}Performance${DOT}Place 1818`);
    assert.equal(await page.locator("#scenario").evaluate((f) => f.readOnly), false);
  });

  test('without PresentMon the tool box replaces "Start capture" and its button opens the releases page', async (t) => {
    const { page, harness } = await open(t, favoriteWith("Performance"), { tool: false });
    await playObby(page, `Run A${DOT}Performance${DOT}Place 1818`);
    const tool = page.locator("#content .box").first();
    assert.equal(await h3(tool), "PresentMon Console required");
    assert.equal(
      await tool.locator("p").textContent(),
      "Install the official console tool as PresentMon.exe on your PATH, then restart Kelvadrome.",
    );
    assert.equal(await page.getByRole("button", { name: "Start capture" }).count(), 0);
    assert.equal(await page.locator("#scenario").count(), 1);

    // The launch's notice is cleared first, so any notice would be this action's.
    await page.evaluate(() => {
      document.getElementById("notice").textContent = "";
    });
    await press(tool, "Get PresentMon");
    await eventually(async () =>
      assert.deepEqual(harness.opened(), ["https://github.com/GameTechDev/PresentMon/releases"]),
    );
    assert.equal(await notice(page).textContent(), "");
  });
});

describe("capture progress and failures as the snapshots report them", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  // The page sees each status snapshot through `report`, which may rewrite it.
  async function open(t, report) {
    const snapshots = { count: 0 };
    const opened = await openPage(browser, t, {
      prepare: (h) => h.writeData("state.json", JSON.stringify({ ...defaultState(), Pending: run("Default") })),
      intercept: (request, answer) => {
        if (request.Action !== "refresh" || !("ok" in answer)) return answer;
        snapshots.count += 1;
        return { ok: JSON.stringify(report(JSON.parse(answer.ok))) };
      },
    });
    await ready(opened.page);
    return { ...opened, snapshots };
  }

  // Consecutive rows differ in heading or bar, so each row is seen only once its own
  // snapshot has been drawn.
  const progressCases = [
    [-5, `Return to Roblox${DOT}starting in 5 s`, "0"],
    [60, "Checking captured frames\u2026", "60"],
    [-1, `Return to Roblox${DOT}starting in 1 s`, "0"],
    [75, "Checking captured frames\u2026", "60"],
    [0, `Recording${DOT}about 60 s left`, "0"],
    [59, `Recording${DOT}about 1 s left`, "59"],
  ];

  test("the heading and the bar follow the elapsed seconds through the re-poll alone", async (t) => {
    let elapsed = progressCases[0][0];
    const { page } = await open(t, (s) => ({ ...s, Capturing: true, Elapsed: elapsed }));
    await goTo(page, "Performance");
    const progress = page.getByRole("progressbar", { name: "Estimated capture progress" });
    for (const [seconds, heading, value] of progressCases) {
      elapsed = seconds;
      await eventually(
        async () =>
          assert.deepEqual(
            [await bodyHeading(page), await progress.getAttribute("value"), await progress.getAttribute("max")],
            [heading, value, "60"],
          ),
        3000,
      );
      assert.equal(
        await page.locator("#content .box p").last().textContent(),
        "Keep Roblox in the foreground. Note the network ping in Performance Stats.",
      );
    }
    // While measuring, A stays shown but offers nothing.
    const a = runABox(page);
    assert.equal(await h3(a), `A${DOT}Default${DOT}98.5 FPS`);
    assert.equal(await a.locator("button, .info").count(), 0);
    assert.deepEqual(await buttons(page), ["Refresh", "Get PresentMon"]);
  });

  test("the re-poll runs on the Performance page only, and again on return", async (t) => {
    const { page, snapshots } = await open(t, (s) => ({ ...s, Capturing: true, Elapsed: 10 }));
    await goTo(page, "Performance");
    const start = snapshots.count;
    await eventually(() => assert.ok(snapshots.count >= start + 2), 4000);

    await goTo(page, "Home");
    await eventually(async () => assert.equal(await page.locator(".hero").count(), 1));
    await new Promise((r) => setTimeout(r, 300));
    const away = snapshots.count;
    await new Promise((r) => setTimeout(r, 2500));
    assert.equal(snapshots.count, away);

    await goTo(page, "Performance");
    await eventually(() => assert.ok(snapshots.count >= away + 3), 4000);
  });

  test("a failed capture shows its text above the body, and A asks for a relaunch", async (t) => {
    const failure = "Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open.";
    const { page } = await open(t, (s) => ({ ...s, Failure: failure }));
    await goTo(page, "Performance");
    const infos = await page.locator("#content .info").allTextContents();
    assert.deepEqual(infos, [relaunchNotice, failure]);
    assert.equal(await bodyHeading(page), "Start with a favorite");
    assert.deepEqual(await buttons(page), ["Refresh", "Get PresentMon", "Discard A", "Open Home"]);
  });
});

describe("comparison cards", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  // Newest first as stored. The first card's differences sit at the rounding edges;
  // the second has a metric at 0 on both sides and one at 0 on one side only.
  const history = [
    {
      A: run("Default", {
        Scenario: "Harbor loop",
        Date: "2025-03-01T09:00:00Z",
        Ping: 40,
        Stats: { FPS: 60.04, Low: 30, Seconds: 60.21 },
      }),
      B: run("Performance", {
        Scenario: "Harbor loop",
        Date: "2025-03-04T21:00:00Z",
        Ping: 38.7,
        Stats: { FPS: 60, Low: 30.06, Seconds: 59.9 },
      }),
      Changed: false,
    },
    {
      A: run("Balanced", {
        Game: "920587237",
        Scenario: "Race start",
        Build: "version-0a1b",
        Date: "2024-12-30T10:00:00Z",
        Ping: 12,
        Stats: { FPS: 0, Low: 0, Seconds: 60 },
      }),
      B: run("Performance", {
        Game: "920587237",
        Scenario: "Race start",
        Build: "version-0a1b",
        Date: "2024-12-31T10:00:00Z",
        Stats: { FPS: 0, Low: 12.5, Seconds: 60 },
      }),
      Changed: true,
    },
  ];

  async function open(t) {
    const opened = await openPage(browser, t, {
      prepare: (h) => h.writeData("state.json", JSON.stringify({ ...defaultState(), History: history })),
    });
    await ready(opened.page);
    await goTo(opened.page, "Performance");
    return opened;
  }

  const cardText = (card) =>
    card.evaluate((c) => ({
      scenario: c.querySelector("h3").textContent,
      badge: c.querySelector(".mode").textContent,
      line: c.querySelector("small").textContent,
      notices: [...c.querySelectorAll(".info")].map((n) => n.textContent),
      heads: [...c.querySelectorAll("th")].map((th) => th.textContent),
      rows: [...c.querySelectorAll("tbody tr")].map((r) => [...r.cells].map((td) => td.textContent)),
      bold: [...c.querySelectorAll("tbody td b")].map((b) => b.textContent),
      footer: c.querySelector(":scope > small:last-child").textContent,
    }));

  // Each bar block: its label and, per run, the letter, the bar and the value shown.
  const plots = (card) =>
    card.locator(".plots > div").evaluateAll((blocks) =>
      blocks.map((b) => ({
        label: b.querySelector("small").textContent,
        bars: [...b.querySelectorAll(".row")].map((r) => {
          const bar = r.querySelector("progress");
          return [
            r.querySelector("b").textContent,
            bar.getAttribute("aria-label"),
            bar.value,
            bar.max,
            r.querySelector("span").textContent,
          ];
        }),
      })),
    );

  test("cards list newest first with B's date, rounded differences and missing pings", async (t) => {
    const { page } = await open(t);
    const cards = page.locator("#content .box:has(table)");
    assert.equal(await cards.count(), 2);
    const dates = await page.evaluate(
      (ds) => ds.map((d) => new Date(d).toLocaleDateString()),
      history.map((c) => c.B.Date),
    );

    assert.deepEqual(await cardText(cards.nth(0)), {
      scenario: "Harbor loop",
      badge: "A / B",
      line: `Place 1818${DOT}${catalogBuild}${DOT}${dates[0]}`,
      notices: [],
      heads: ["Metric", `A${DOT}Default`, `B${DOT}Performance`, "B \u2212 A"],
      rows: [
        ["Average FPS", "60.0", "60.0", "0.0"],
        ["1% lows", "30.0", "30.1", "+0.1"],
        ["Ping (ms)", "40.0", "38.7", "-1.3"],
      ],
      bold: ["0.0", "+0.1", "-1.3"],
      footer: "Recorded for 60.2 s and 59.9 s. Ping is entered manually and depends on the network and server.",
    });
    assert.deepEqual(await cardText(cards.nth(1)), {
      scenario: "Race start",
      badge: "Check conditions",
      line: `Place 920587237${DOT}version-0a1b${DOT}${dates[1]}`,
      notices: [conditionsNotice],
      heads: ["Metric", `A${DOT}Balanced`, `B${DOT}Performance`, "B \u2212 A"],
      rows: [
        ["Average FPS", "0.0", "0.0", "0.0"],
        ["1% lows", "0.0", "12.5", "+12.5"],
        ["Ping (ms)", "12.0", "Unavailable", "\u2014"],
      ],
      bold: ["0.0", "+12.5", "\u2014"],
      footer: "Recorded for 60.0 s and 60.0 s. Ping is entered manually and depends on the network and server.",
    });
  });

  test("bars scale to the larger value, and a metric at 0 on both sides draws none", async (t) => {
    const { page } = await open(t);
    const cards = page.locator("#content .box:has(table)");
    assert.deepEqual(await plots(cards.nth(0)), [
      {
        label: "Average FPS",
        bars: [
          ["A", "Average FPS A", 60.04, 60.04, "60.0"],
          ["B", "Average FPS B", 60, 60.04, "60.0"],
        ],
      },
      {
        label: "1% lows \u00b7 FPS",
        bars: [
          ["A", "1% lows \u00b7 FPS A", 30, 30.06, "30.0"],
          ["B", "1% lows \u00b7 FPS B", 30.06, 30.06, "30.1"],
        ],
      },
    ]);
    assert.deepEqual(await plots(cards.nth(1)), [
      {
        label: "1% lows \u00b7 FPS",
        bars: [
          ["A", "1% lows \u00b7 FPS A", 0, 12.5, "0.0"],
          ["B", "1% lows \u00b7 FPS B", 12.5, 12.5, "12.5"],
        ],
      },
    ]);
  });
});
