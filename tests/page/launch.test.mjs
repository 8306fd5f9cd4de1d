// The launch flow: without a Player build, and with an installed Player, plain and with
// settings of another tool present.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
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
  installPlayer,
  fakeBuild,
  stopProcessesUnder,
} from "./support.mjs";

const skip = await missing();
const skipPlayer = skip || (await playerMissing());

const withFavorite = () => ({
  ...defaultState(),
  Games: [{ Name: "Obby", ID: "1818", Profile: "Personal" }],
});

describe("launch without a Player build", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  test("the hero offers setup instead of a launch", async (t) => {
    const { page } = await openPage(browser, t);
    await ready(page);
    const hero = page.locator(".hero");
    assert.equal(await hero.locator(".cap").textContent(), "Setup required");
    assert.equal(await hero.locator(".dot.off").count(), 1);
    assert.deepEqual(await hero.locator("button").allTextContents(), ["Set up Roblox", "Safe Launch"]);
    assert.equal(await hero.locator("p").textContent(), "Default preset \u00a0 / \u00a0 Casual mode");
  });

  const routes = [
    ["Set up Roblox", ".hero"],
    ["Safe Launch", ".hero"],
    ["Play", "#content .box"],
  ];
  for (const [label, scope] of routes) {
    test(`"${label}" leads to the Player page without a message`, async (t) => {
      const { page, harness } = await openPage(browser, t, {
        seed: (h) => h.call({ Action: "save", State: withFavorite() }),
      });
      await ready(page);
      await press(page.locator(scope), label);
      await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Roblox Player"));
      assert.equal(await page.locator("#nav button.selected").textContent(), "Roblox Player");
      assert.equal(await notice(page).textContent(), "");
      assert.deepEqual(await harness.call({ Action: "load" }), withFavorite());
    });
  }
});

describe("launch with an installed Player", { skip: skipPlayer || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  test("a plain launch is followed until the Player runs, and a second one is refused", async (t) => {
    const { page, harness } = await openPage(browser, t, { prepare: (h) => installPlayer(h) });
    t.after(() => stopProcessesUnder(harness.root));
    await ready(page);
    const hero = page.locator(".hero");
    assert.equal(await hero.locator(".cap").textContent(), "Player installed");
    await press(hero, "Launch Roblox");
    await eventually(async () =>
      assert.equal(await notice(page).textContent(), "Launch requested. Waiting for Roblox\u2026"),
    );
    await eventually(
      async () => assert.equal(await notice(page).textContent(), "Roblox Player detected. Check that the game loaded."),
      20000,
    );
    await eventually(async () => assert.equal(await hero.locator(".cap").textContent(), "Player detected"));

    await press(page.locator(".hero"), "Launch Roblox");
    await eventually(async () =>
      assert.equal(await notice(page).textContent(), "Error: Close Roblox before starting another session."),
    );
  });

  test("with settings of another tool, Play asks first and launches safe without touching them", async (t) => {
    const foreign = '{"FFlagSomethingElse": "True"}';
    let install;
    const { page, harness } = await openPage(browser, t, {
      prepare: (h) => {
        install = installPlayer(h, { settings: foreign });
      },
      seed: (h) => h.call({ Action: "save", State: withFavorite() }),
    });
    t.after(() => stopProcessesUnder(harness.root));
    await ready(page);
    await press(page.locator("#content .box"), "Play");
    const modal = page.locator("#modal");
    await eventually(async () => assert.equal(await modal.locator("h2").textContent(), "External settings detected"));
    assert.equal(
      await modal.locator("p").first().textContent(),
      "Other tools may have customized Roblox. These changes will remain active even with Safe Launch. Continue without Kelvadrome customizations?",
    );
    await modal.locator('button[type="submit"]', { hasText: "Continue" }).click();
    await eventually(async () => assert.equal(await modal.evaluate((d) => d.open), false));
    await eventually(
      async () => assert.equal(await notice(page).textContent(), "Roblox Player detected. Check that the game loaded."),
      20000,
    );
    const settings = join(install.dir, "ClientSettings", "ClientAppSettings.json");
    assert.equal(readFileSync(settings, "utf8"), foreign);
    assert.equal(existsSync(join(harness.data, `managed-${fakeBuild}.json`)), false);
  });
});
