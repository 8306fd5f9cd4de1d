// Texts from the state reach the page as text: markup and script in names show
// literally and run nothing.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { missing, launchBrowser, openPage, ready, eventually, press, defaultState, goTo } from "./support.mjs";

const skip = await missing();

const hostile = [
  '<img src=x onerror="window.__ran=(window.__ran||0)+1">',
  `"Tom's" & <b>Co</b> &amp; &lt;`,
  "'><svg onload=window.__ran=1>",
];

// Every field a hostile text can take: profile names, the active name, favorite names
// and the profiles the favorites name, and scenario names of the history.
function hostileState() {
  const run = (scenario, preset, fps) => ({
    Game: "1818",
    Scenario: scenario,
    Build: "version-0a1b",
    Preset: preset,
    Date: "2025-01-02T10:00:00Z",
    Stats: { FPS: fps, Low: fps / 2, Seconds: 60 },
    Ping: null,
  });
  return {
    ...defaultState(),
    Active: hostile[0],
    Profiles: hostile.map((Name) => ({ Name, Preset: "Default", Custom: {} })),
    Games: hostile.map((Name, i) => ({ Name, ID: String(1818 + i), Profile: hostile[(i + 1) % hostile.length] })),
    History: hostile.map((s) => ({ A: run(s, "Default", 60), B: run(s, "Balanced", 70), Changed: false })),
  };
}

describe("escaping", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function open(t) {
    const opened = await openPage(browser, t, {
      seed: async (h) => {
        // History is kept by the native side, never sent by the page, so it is written
        // as the stored file.
        h.writeData("state.json", JSON.stringify(hostileState(), null, 2));
      },
    });
    await ready(opened.page);
    return opened;
  }

  const nothingRan = async (page) => {
    assert.equal(await page.evaluate(() => window.__ran), undefined);
    // No element came out of the names: no image, no handler, no script, no bold "Co".
    assert.equal(
      await page.locator("main img, dialog img, [onerror], [onload], main script, dialog script").count(),
      0,
    );
    assert.equal(
      await page.evaluate(() => [...document.querySelectorAll("b")].some((b) => b.textContent === "Co")),
      false,
    );
  };

  test("names show literally on Home, Profiles and in the selector", async (t) => {
    const { page } = await open(t);
    assert.deepEqual(await page.locator("#active option").allTextContents(), hostile);
    assert.equal(await page.locator("#active").inputValue(), hostile[0]);
    assert.deepEqual(await page.locator("#content .box h3").allTextContents(), hostile);
    assert.deepEqual(
      await page.locator("#content .box small").allTextContents(),
      hostile.map((_, i) => `${hostile[(i + 1) % hostile.length]} \u00b7 Default`),
    );
    await nothingRan(page);

    await goTo(page, "Profiles");
    assert.deepEqual(await page.locator("#content .box h3").allTextContents(), hostile);
    await nothingRan(page);
  });

  test("names show literally in the dialogs", async (t) => {
    const { page } = await open(t);
    await press(page.locator("#content .box").nth(1), "Edit");
    const modal = page.locator("#modal");
    assert.equal(await modal.locator("#name").inputValue(), hostile[1]);
    assert.equal(await modal.locator("#associated").inputValue(), hostile[2]);
    assert.deepEqual(await modal.locator("#associated option").allTextContents(), hostile);
    await press(modal, "Cancel");

    await goTo(page, "Profiles");
    await press(page.locator("#content .box").nth(2), "Duplicate");
    assert.equal(await modal.locator("#name").inputValue(), `${hostile[2]} copy`);
    await nothingRan(page);
  });

  test("a hostile name typed into a dialog is stored and shown as typed", async (t) => {
    const { page, harness } = await open(t);
    await goTo(page, "Profiles");
    await press(page.locator("#content .box").nth(1), "Edit");
    const typed = "<script>window.__ran=1</script>&";
    await page.locator("#modal #name").fill(typed);
    await page.locator('#modal button[type="submit"]').click();
    await eventually(async () => assert.equal((await harness.call({ Action: "load" })).Profiles[1].Name, typed));
    assert.equal(await page.locator("#content .box h3").nth(1).textContent(), typed);
    await nothingRan(page);
  });

  test("scenario names show literally in the history", async (t) => {
    const { page } = await open(t);
    await goTo(page, "Performance");
    const cards = page.locator("#content .box:has(table)");
    assert.deepEqual(await cards.locator("h3").allTextContents(), hostile);
    assert.deepEqual(
      await cards.locator("small").first().textContent(),
      `Place 1818 \u00b7 version-0a1b \u00b7 ${await page.evaluate(() => new Date("2025-01-02T10:00:00Z").toLocaleDateString())}`,
    );
    await nothingRan(page);
  });
});
