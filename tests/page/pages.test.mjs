// Every page reached from the navigation against the native core, in a lived-in state,
// with a picture of each at the window's own size.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  missing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  goTo,
  screenshot,
  installPlayer,
  installPresentMon,
  catalogBuild,
  testCatalogBridgePath,
} from "./support.mjs";

const skip = await missing(["inspect"]);

const run = (Preset, FPS, Low, Ping, Date) => ({
  Game: "1818",
  Scenario: "One lap around the island",
  Build: catalogBuild,
  Preset,
  Date,
  Stats: { FPS, Low, Seconds: 60.2 },
  Ping,
});

// History and the pending run are the native side's own, so the state is written as
// the stored file.
const livedIn = {
  SettingsBuild: catalogBuild,
  Active: "Personal",
  Profiles: [
    { Name: "Personal", Preset: "Performance", Custom: { DFIntTestFrameCap: "120" } },
    { Name: "Streaming", Preset: "Balanced", Custom: {} },
  ],
  Games: [
    { Name: "Island Racing", ID: "1818", Profile: "Personal" },
    { Name: "Tower Climb", ID: "920587237", Profile: "Streaming" },
  ],
  History: [
    {
      A: run("Default", 141.3, 88.1, 32, "2026-12-14T19:05:00Z"),
      B: run("Performance", 162.8, 101.6, 31, "2026-12-14T19:20:00Z"),
      Changed: false,
    },
    {
      A: run("Default", 120.4, 70.2, null, "2026-12-10T18:00:00Z"),
      B: run("Balanced", 118.9, 72.5, null, "2026-12-10T18:12:00Z"),
      Changed: true,
    },
  ],
  Pending: run("Default", 139.7, 86.4, 33, "2026-12-16T10:00:00Z"),
};

// Each page with the headings it shows in this state.
const pages = [
  ["Home", ["Graphics preset", "Quick launch"]],
  ["Profiles", ["Local profiles"]],
  ["Graphics", ["Graphics preset", "Custom settings"]],
  ["FastFlags", ["Inspect a preset"]],
  ["Performance", ["Compare presets", "Local history"]],
  ["Player", ["Installation"]],
  ["Diagnostics", ["Compatibility", "Recovery", "Privacy"]],
];

describe("every page", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  test("opens from the navigation and is kept as a picture at 1150 x 790", async (t) => {
    const { page, errors } = await openPage(browser, t, {
      bridge: testCatalogBridgePath,
      prepare: (h) => {
        installPlayer(h, { build: catalogBuild });
        installPresentMon(h);
        h.writeData("state.json", JSON.stringify(livedIn, null, 2));
      },
    });
    await ready(page);
    assert.deepEqual(page.viewportSize(), { width: 1150, height: 790 });
    for (const [key, headings] of pages) {
      await goTo(page, key);
      if (key === "FastFlags") {
        await page
          .locator("#raw")
          .fill(
            '{\n  "DFIntTestFrameCap": "120",\n  "FFlagTestLowQuality": "true",\n' +
              '  "FFlagTestHighQuality": "true",\n  "FIntTestAllowedOnly": "1",\n  "FFlagSomethingElse": "False"\n}',
          );
        await press(page.locator("#content"), "Inspect");
        await eventually(async () =>
          assert.equal(await page.locator("#report h3").textContent(), "5 entries \u00b7 1 verified"),
        );
      }
      await screenshot(page, `page-${key}`);
      assert.deepEqual(await page.locator("#content h2").allTextContents(), headings, key);
      assert.equal(await page.locator("#nav button.selected").count(), 1);
    }
    assert.deepEqual(errors, []);
  });
});

describe("the navigation", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  // The page redraws itself whenever a refresh comes back, which the user does not time:
  // a click whose press and release fall on either side of one must still open its page.
  test("keeps a click whose press and release have a redraw between them", async (t) => {
    const { page, errors } = await openPage(browser, t);
    await ready(page);
    await goTo(page, "Player");
    const box = await page.locator('#nav [data-action="nav"]', { hasText: "Performance" }).boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.evaluate(async () => {
      const refresh = document.querySelector('#content [data-action="refresh"]');
      refresh.click();
      // The content is drawn anew once the refresh has come back.
      while (document.querySelector('#content [data-action="refresh"]') === refresh)
        await new Promise((resolve) => setTimeout(resolve, 20));
    });
    await page.mouse.up();
    await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Performance"));
    assert.deepEqual(errors, []);
  });
});
