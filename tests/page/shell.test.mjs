// The shell: recovery view and restores, and where failures show and in which form.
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
  notice,
  errorLine,
  goTo,
  rawText,
} from "./support.mjs";

const skip = await missing();

describe("page shell", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  const twoProfiles = () => ({
    ...defaultState(),
    Profiles: [
      { Name: "Personal", Preset: "Default", Custom: {} },
      { Name: "Work", Preset: "Balanced", Custom: {} },
    ],
  });

  test("an unreadable state shows the recovery view and a restore of the working copy leaves it", async (t) => {
    const { page } = await openPage(browser, t, {
      seed: async (h) => {
        await h.call({ Action: "save", State: twoProfiles() });
        await h.call({ Action: "checkpoint" });
        h.writeData("state.json", '{"Profiles": [');
      },
    });
    await ready(page);
    assert.equal(await page.locator("#page").textContent(), "Recovery");
    assert.equal(await page.locator("#nav").innerHTML(), "");
    assert.equal(await page.locator("#account").innerHTML(), "");
    assert.equal(
      await page.locator("#content .info").textContent(),
      "Unreadable state. Restore a backup in Diagnostics.",
    );
    const labels = await page.locator("#content button").allTextContents();
    assert.deepEqual(labels, ["Restore working", "Restore previous", "Start fresh"]);

    await press(page.locator("#content"), "Restore working");
    const modal = page.locator("#modal");
    assert.equal(await modal.locator("h2").textContent(), "Restore settings");
    assert.equal(
      await modal.locator("p").first().textContent(),
      "Replace your profiles and favorites with the saved copy? Your session history will stay on this PC.",
    );
    await submitDialog(page, {}, "Restore");

    await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Diagnostics"));
    assert.equal(await modal.evaluate((d) => d.open), false);
    assert.equal(await page.locator("#nav button").count(), 7);
    assert.equal(await page.locator("#nav button.selected").textContent(), "Diagnostics");
    assert.deepEqual(await page.locator("#active option").allTextContents(), ["Personal", "Work"]);
  });

  test("a failed restore keeps the dialog open with the native text and stays in recovery", async (t) => {
    const { page } = await openPage(browser, t, {
      seed: async (h) => {
        h.writeData("state.json", "");
        h.writeData("previous.json", "not json");
      },
    });
    await ready(page);
    await press(page.locator("#content"), "Restore previous");
    await submitDialog(page, {}, "Restore");
    await eventually(async () =>
      assert.equal(await errorLine(page).textContent(), "Unreadable previous. Restore a backup in Diagnostics."),
    );
    assert.equal(await page.locator("#modal").evaluate((d) => d.open), true);
    assert.equal(await page.locator("#page").textContent(), "Recovery");
    assert.equal(await notice(page).textContent(), "");
  });

  // Page checks are Error objects and read "Error: ..."; native texts arrive as they are.
  const dialogFailures = [
    {
      name: "a page check in the favorite dialog",
      open: async (page) => press(page.locator("#content"), "Add game"),
      fields: { name: "Obby", place: "not a place" },
      verb: "Save game",
      shows: "Error: Use a numeric Place ID or an official Roblox game link.",
    },
    {
      name: "a native refusal in the profile dialog",
      open: async (page) => {
        await goTo(page, "Profiles");
        await press(page.locator("#content"), "New profile");
      },
      fields: { name: "Work" },
      verb: "Save",
      shows: "Choose a unique, non-empty profile name.",
    },
  ];
  for (const c of dialogFailures) {
    test(`${c.name} shows in the dialog's error line, never as a notice`, async (t) => {
      const { page, harness } = await openPage(browser, t, {
        seed: (h) => h.call({ Action: "save", State: twoProfiles() }),
      });
      await ready(page);
      await c.open(page);
      await submitDialog(page, c.fields, c.verb);
      await eventually(async () => assert.equal(await errorLine(page).textContent(), c.shows));
      assert.equal(await page.locator("#modal").evaluate((d) => d.open), true);
      assert.equal(await notice(page).textContent(), "");
      assert.deepEqual(await harness.call({ Action: "load" }), twoProfiles());
    });
  }

  test("a native failure without a dialog shows as a notice and the selector returns", async (t) => {
    const { page, harness } = await openPage(browser, t, {
      seed: (h) => h.call({ Action: "save", State: twoProfiles() }),
    });
    await ready(page);
    harness.writeData("state.json", "[");
    await page.locator("#active").selectOption("Work");
    await eventually(async () =>
      assert.equal(await notice(page).textContent(), "Unreadable state. Restore a backup in Diagnostics."),
    );
    assert.equal(await page.locator("#active").inputValue(), "Personal");
    assert.equal(await page.locator("#active").isEnabled(), true);
    assert.ok(await notice(page).isVisible());
  });

  test("a page check without a dialog shows as a notice in its error form", async (t) => {
    const { page } = await openPage(browser, t);
    await ready(page);
    await goTo(page, "FastFlags");
    await page.locator("#raw").fill('{"kept": "1"}');
    await page.locator("#file").setInputFiles({
      name: "big.json",
      mimeType: "application/json",
      buffer: Buffer.alloc(1048577, 32),
    });
    await eventually(async () => assert.equal(await notice(page).textContent(), "Error: Choose a file under 1 MiB."));
    assert.equal(await rawText(page), '{"kept": "1"}');
  });

  test("the notice takes no room while empty", async (t) => {
    const { page } = await openPage(browser, t);
    await ready(page);
    const box = await page.locator("#notice").evaluate((el) => {
      const r = el.getBoundingClientRect();
      return { display: getComputedStyle(el).display, width: r.width, height: r.height };
    });
    assert.deepEqual(box, { display: "none", width: 0, height: 0 });
  });

  test("a wrong token is refused with the native text", async (t) => {
    const { page } = await openPage(browser, t);
    await ready(page);
    const reply = await page.evaluate(() =>
      window.native("0".repeat(64), { Action: "load" }).then(
        (ok) => ({ ok }),
        (error) => ({ error, type: typeof error }),
      ),
    );
    assert.deepEqual(reply, { error: "Invalid document.", type: "string" });
  });
});
