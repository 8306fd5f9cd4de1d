// Profiles page and the profile dialog, checked in the stored state and on the page.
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
} from "./support.mjs";

const skip = await missing();

const seeded = () => ({
  ...defaultState(),
  Profiles: [
    { Name: "Personal", Preset: "Default", Custom: {} },
    { Name: "Work", Preset: "Balanced", Custom: { FlagB: "2", FlagA: "x" } },
  ],
  Games: [
    { Name: "Obby", ID: "1818", Profile: "Personal" },
    { Name: "Racing", ID: "920587237", Profile: "Work" },
    { Name: "Tycoon", ID: "606849621", Profile: "Personal" },
  ],
});

describe("profiles", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function profilesPage(t) {
    const opened = await openPage(browser, t, { seed: (h) => h.call({ Action: "save", State: seeded() }) });
    await ready(opened.page);
    await goTo(opened.page, "Profiles");
    return opened;
  }

  // Name, the small line and the buttons of each profile box, as the user reads them.
  const boxes = (page) =>
    page.locator("#content .box").evaluateAll((all) =>
      all.map((b) => ({
        name: b.querySelector("h3").textContent,
        line: b.querySelector("small").textContent,
        buttons: [...b.querySelectorAll("button, .mode")].map((e) => e.textContent),
      })),
    );

  test("the list shows presets, favorite counts and the active badge", async (t) => {
    const { page } = await profilesPage(t);
    assert.deepEqual(await boxes(page), [
      { name: "Personal", line: "Default \u00b7 2 favorites", buttons: ["Edit", "Duplicate", "ACTIVE"] },
      { name: "Work", line: "Balanced \u00b7 1 favorite", buttons: ["Edit", "Duplicate", "Use"] },
    ]);
  });

  test("renaming the active profile moves its favorites and the active name in one save", async (t) => {
    const { page, harness } = await profilesPage(t);
    await page.locator("#content .box").first().getByRole("button", { name: "Edit", exact: true }).click();
    const modal = page.locator("#modal");
    assert.equal(await modal.locator("h2").textContent(), "Edit profile");
    assert.equal(await modal.locator("#name").inputValue(), "Personal");
    assert.equal(await modal.locator("#preset").inputValue(), "Default");
    await submitDialog(page, { name: "  Main  ", preset: "Performance" }, "Save");
    await eventually(async () => assert.equal(await modal.evaluate((d) => d.open), false));

    const stored = await harness.call({ Action: "load" });
    assert.equal(stored.Active, "Main");
    assert.deepEqual(stored.Profiles[0], { Name: "Main", Preset: "Performance", Custom: {} });
    assert.deepEqual(
      stored.Games.map((g) => g.Profile),
      ["Main", "Work", "Main"],
    );
    assert.equal(await page.locator("#active").inputValue(), "Main");
    assert.deepEqual((await boxes(page))[0], {
      name: "Main",
      line: "Performance \u00b7 2 favorites",
      buttons: ["Edit", "Duplicate", "ACTIVE"],
    });
  });

  test("renaming an inactive profile keeps the active name", async (t) => {
    const { page, harness } = await profilesPage(t);
    await page.locator("#content .box").nth(1).getByRole("button", { name: "Edit", exact: true }).click();
    await submitDialog(page, { name: "Office" }, "Save");
    await eventually(async () => assert.equal((await harness.call({ Action: "load" })).Profiles[1].Name, "Office"));
    const stored = await harness.call({ Action: "load" });
    assert.equal(stored.Active, "Personal");
    assert.deepEqual(
      stored.Games.map((g) => g.Profile),
      ["Personal", "Office", "Personal"],
    );
    assert.deepEqual(stored.Profiles[1].Custom, { FlagA: "x", FlagB: "2" });
  });

  test('duplicating proposes the name with " copy" and the preset, keeps Custom and activates the copy', async (t) => {
    const { page, harness } = await profilesPage(t);
    await page.locator("#content .box").nth(1).getByRole("button", { name: "Duplicate", exact: true }).click();
    const modal = page.locator("#modal");
    assert.equal(await modal.locator("h2").textContent(), "Duplicate profile");
    assert.equal(await modal.locator("#name").inputValue(), "Work copy");
    assert.equal(await modal.locator("#preset").inputValue(), "Balanced");
    await submitDialog(page, {}, "Save");
    await eventually(async () => assert.equal(await modal.evaluate((d) => d.open), false));

    const stored = await harness.call({ Action: "load" });
    assert.equal(stored.Active, "Work copy");
    assert.deepEqual(stored.Profiles[2], { Name: "Work copy", Preset: "Balanced", Custom: { FlagA: "x", FlagB: "2" } });
    assert.deepEqual((await boxes(page))[2], {
      name: "Work copy",
      line: "Balanced \u00b7 0 favorites",
      buttons: ["Edit", "Duplicate", "ACTIVE"],
    });
  });

  test("a new profile starts empty on Default and becomes active", async (t) => {
    const { page, harness } = await profilesPage(t);
    await press(page.locator("#content"), "New profile");
    const modal = page.locator("#modal");
    assert.equal(await modal.locator("h2").textContent(), "New profile");
    assert.equal(await modal.locator("#name").inputValue(), "");
    assert.equal(await modal.locator("#preset").inputValue(), "Default");
    assert.equal(await modal.locator("#name").getAttribute("maxlength"), "35");
    await submitDialog(page, { name: "Streaming" }, "Save");
    await eventually(async () => assert.equal((await harness.call({ Action: "load" })).Active, "Streaming"));
    assert.deepEqual((await harness.call({ Action: "load" })).Profiles[2], {
      Name: "Streaming",
      Preset: "Default",
      Custom: {},
    });
  });

  test('"Use" makes a profile active', async (t) => {
    const { page, harness } = await profilesPage(t);
    await press(page.locator("#content .box").nth(1), "Use");
    await eventually(async () => assert.equal((await harness.call({ Action: "load" })).Active, "Work"));
    assert.equal(await page.locator("#active").inputValue(), "Work");
    assert.deepEqual(
      (await boxes(page)).map((b) => b.buttons[2]),
      ["Use", "ACTIVE"],
    );
  });
});
