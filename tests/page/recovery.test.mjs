// The ways out of a state file that cannot be used: a restore of a copy, or a fresh start
// when no copy is left. Each keeps the unusable file, byte for byte, as unreadable.json.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import {
  missing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  submitDialog,
  defaultState,
  errorLine,
  notice,
} from "./support.mjs";

await missing(["refresh", "load"]);

const keptSentence = "Restoring a copy or starting fresh keeps the unreadable file as unreadable.json.";
const unreadable = "Unreadable state. Restore a backup in Diagnostics.";

const twoProfiles = {
  ...defaultState(),
  Profiles: [
    { Name: "Personal", Preset: "Default", Custom: {} },
    { Name: "Work", Preset: "Balanced", Custom: {} },
  ],
  Games: [{ Name: "Obby", ID: "1818", Profile: "Work" }],
};
const stored = JSON.stringify(twoProfiles, null, 2);

const broken = [
  { what: "a byte-order mark before a hand-edited file", bytes: Buffer.from(`\uFEFF${stored}`), shows: unreadable },
  { what: "a truncated file", bytes: Buffer.from(stored.slice(0, 70)), shows: unreadable },
  {
    what: "a state that fails validation",
    bytes: Buffer.from(JSON.stringify({ ...twoProfiles, Active: "Nobody" }, null, 2)),
    shows: "Missing active profile.",
  },
];

const ways = [
  {
    label: "Restore working",
    verb: "Restore",
    lands: "Diagnostics",
    profiles: ["Personal", "Work"],
    seed: async (h) => {
      await h.call({ Action: "save", State: twoProfiles });
      await h.call({ Action: "checkpoint" });
    },
  },
  { label: "Start fresh", verb: "Start fresh", lands: "Home", profiles: ["Personal"], seed: async () => {} },
];

describe("recovery from a state file that cannot be used", () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function openBroken(t, bad, seed) {
    const opened = await openPage(browser, t, {
      seed: async (h) => {
        await seed(h);
        h.writeData("state.json", bad.bytes);
      },
    });
    await ready(opened.page);
    return opened;
  }

  for (const bad of broken) {
    for (const way of ways) {
      test(`after ${bad.what}, "${way.label}" keeps the file as unreadable.json`, async (t) => {
        const { page, harness } = await openBroken(t, bad, way.seed);
        assert.equal(await page.locator("#page").textContent(), "Recovery");
        assert.equal(await page.locator("#content .info").textContent(), bad.shows);
        assert.equal(await page.locator("#content p").textContent(), keptSentence);
        assert.deepEqual(await page.locator("#content button").allTextContents(), [
          "Restore working",
          "Restore previous",
          "Start fresh",
        ]);

        await press(page.locator("#content"), way.label);
        await submitDialog(page, {}, way.verb);
        await eventually(async () => assert.equal(await page.locator("#page").textContent(), way.lands));
        assert.equal(await page.locator("#modal").evaluate((d) => d.open), false);
        assert.equal(await page.locator("#nav button").count(), 7);
        assert.deepEqual(await page.locator("#active option").allTextContents(), way.profiles);
        assert.deepEqual(readFileSync(join(harness.data, "unreadable.json")), bad.bytes);
        assert.deepEqual(
          (await harness.call({ Action: "load" })).Profiles.map((p) => p.Name),
          way.profiles,
        );
      });
    }
  }

  test('with no copy at all, "Start fresh" leads out of recovery to Home', async (t) => {
    const bad = broken[1];
    const { page, harness } = await openBroken(t, bad, async () => {});
    const content = page.locator("#content");
    const modal = page.locator("#modal");

    // Neither copy exists: each restore fails and recovery stays.
    for (const label of ["Restore working", "Restore previous"]) {
      await press(content, label);
      await submitDialog(page, {}, "Restore");
      await eventually(async () => assert.match(await errorLine(page).textContent(), /(working|previous)\.json/));
      await press(modal, "Cancel");
      assert.equal(await page.locator("#page").textContent(), "Recovery");
    }

    // The confirmation, and a Cancel that changes nothing.
    await press(content, "Start fresh");
    assert.equal(await modal.locator("h2").textContent(), "Start fresh");
    assert.equal(
      await modal.locator("p").first().textContent(),
      "Start over with one default profile and no favorites? The unreadable file is kept as unreadable.json.",
    );
    assert.deepEqual(await modal.locator("button").allTextContents(), ["Cancel", "Start fresh"]);
    await press(modal, "Cancel");
    assert.equal(await modal.evaluate((d) => d.open), false);
    assert.deepEqual(readFileSync(join(harness.data, "state.json")), bad.bytes);
    assert.equal(existsSync(join(harness.data, "unreadable.json")), false);

    await press(content, "Start fresh");
    await submitDialog(page, {}, "Start fresh");
    await eventually(async () => assert.equal(await page.locator("#page").textContent(), "Home"));
    assert.equal(await page.locator("#nav button.selected").textContent(), "Home");
    assert.equal(await notice(page).textContent(), "");
    assert.deepEqual(await harness.call({ Action: "load" }), defaultState());
    assert.deepEqual(readFileSync(join(harness.data, "unreadable.json")), bad.bytes);
    assert.equal(existsSync(join(harness.data, "previous.json")), false);
  });
});
