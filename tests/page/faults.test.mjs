// What the page is told when a system call of the native side fails, with the failure
// injected into the harness by a preloaded shim: nothing that happened is reported as
// failed, and nothing that did not happen is reported as done.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { appendFileSync, existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  missing,
  playerMissing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  submitDialog,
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

await playerMissing();
const shim = process.env.KELVA_FAULT_SHIM;
if (!shim || !existsSync(shim)) throw new Error(`the fault shim is not built (KELVA_FAULT_SHIM=${shim})`);

const DOT = " \u00b7 ";
const favorite = {
  ...defaultState(),
  SettingsBuild: catalogBuild,
  Profiles: [{ Name: "Personal", Preset: "Performance", Custom: {} }],
  Games: [{ Name: "Obby", ID: "1818", Profile: "Personal" }],
};
const seeded = JSON.stringify(favorite, null, 2);
const performanceSettings = '{\n  "DFIntTestFrameCap": "240",\n  "FFlagTestLowQuality": "true"\n}';
const measuredHeading = `Performance${DOT}98.5 FPS${DOT}40.0 FPS 1% lows`;
const bodyHeading = (page) => page.locator("#content .box:not(:has(table)) h3").last().textContent();
const clearNotice = (page) =>
  page.evaluate(() => {
    document.getElementById("notice").textContent = "";
  });

describe("failing system calls of the native side", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  // The favorite on an installed Player with PresentMon, the harness started with `faults`.
  async function open(t, faults, { presentMonExit } = {}) {
    let presentMon;
    const opened = await openPage(browser, t, {
      bridge: testCatalogBridgePath,
      prepare: (h) => {
        installPlayer(h, { build: catalogBuild });
        presentMon = installPresentMon(h);
        if (presentMonExit !== undefined) appendFileSync(join(h.tools, "PresentMon.exe"), `exit ${presentMonExit}\n`);
        h.writeData("state.json", seeded);
        h.env.LD_PRELOAD = shim;
        h.env.KELVA_FAULTS = faults;
      },
    });
    t.after(() => stopProcessesUnder(opened.harness.root));
    await ready(opened.page);
    return { ...opened, presentMon, file: (name) => join(opened.harness.data, name) };
  }

  async function playAndCapture(page, presentMon) {
    await goTo(page, "Home");
    await clearNotice(page);
    await press(page.locator("#content .box").filter({ hasText: "Obby" }), "Play");
    await eventually(
      async () => assert.equal(await notice(page).textContent(), "Roblox Player detected. Check that the game loaded."),
      20000,
    );
    await goTo(page, "Performance");
    await page.locator("#scenario").fill("Lap of the island");
    await press(content(page), "Start capture");
    presentMon.release();
  }

  // The folder's entry of a replaced file cannot be flushed, or the folder not even
  // opened for it; the replacement itself has happened.
  for (const fault of ["folder-sync", "folder-open"]) {
    test(`with ${fault} failing, a save, a launch and a recorded run are reported done`, async (t) => {
      const { page, harness, presentMon, file } = await open(t, fault);

      await goTo(page, "Profiles");
      await press(content(page), "New profile");
      await submitDialog(page, { name: "Work" }, "Save");
      await eventually(async () => assert.equal(await page.locator("#modal").evaluate((d) => d.open), false));
      assert.equal(await notice(page).textContent(), "");
      assert.deepEqual(
        JSON.parse(readFileSync(file("state.json"), "utf8")).Profiles.map((p) => p.Name),
        ["Personal", "Work"],
      );
      assert.equal(readFileSync(file("previous.json"), "utf8"), seeded);

      await playAndCapture(page, presentMon);
      const settings = join(
        harness.local,
        "Roblox",
        "Versions",
        catalogBuild,
        "ClientSettings",
        "ClientAppSettings.json",
      );
      assert.equal(readFileSync(settings, "utf8"), performanceSettings);
      assert.equal(existsSync(file(`managed-${catalogBuild}.json`)), true);
      assert.equal((await harness.call({ Action: "refresh" })).Player.External, false);

      await eventually(async () => assert.equal(await bodyHeading(page), measuredHeading), 20000);
      await clearNotice(page);
      await press(content(page), "Save as A");
      const runA = page.locator("#content .box").filter({ has: page.locator("h3", { hasText: /^A \u00b7 / }) });
      await eventually(async () => assert.equal(await runA.count(), 1));
      assert.equal(await notice(page).textContent(), "");
      const stored = JSON.parse(readFileSync(file("state.json"), "utf8"));
      assert.equal(stored.Pending.Scenario, "Lap of the island");
      assert.deepEqual(stored.History, []);
    });
  }

  test("a PresentMon whose exit status is lost is a failed capture, not a measurement", async (t) => {
    const { page, presentMon, file } = await open(t, "ignore-child-signals", { presentMonExit: 1 });
    await playAndCapture(page, presentMon);
    const failure = "Capture failed. Check PresentMon Console permissions and make sure Roblox stayed open.";
    await eventually(async () => {
      await press(page.locator("#content .heading").first(), "Refresh");
      assert.ok((await page.locator("#content .info").allTextContents()).includes(failure));
    }, 20000);
    assert.equal(await page.getByRole("button", { name: "Save as A" }).count(), 0);
    assert.equal(JSON.parse(readFileSync(file("state.json"), "utf8")).Pending, null);
  });
});
