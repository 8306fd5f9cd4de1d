// The Player page's maintenance check around the official links, and the Diagnostics
// page: Safe Launch text, recovery copies and privacy.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { dirname } from "node:path";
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
  goTo,
  installPlayer,
  fakeBuild,
  stopProcessesUnder,
  idleScript,
} from "./support.mjs";

const skip = await missing(["refresh", "install"]);

const addresses = {
  install: "https://www.roblox.com/download",
  update: "https://www.roblox.com/charts",
  repair: "https://en.help.roblox.com/hc/en-us/articles/203312980",
};

// The Player process as the desktop's handler starts it.
function runPlayer(exe) {
  spawn(exe, ["-c", idleScript(dirname(exe))], { stdio: "ignore", detached: true }).unref();
}

const returns = {
  // The window regains focus, as after the user comes back from the browser.
  focus: (page) => page.evaluate(() => window.dispatchEvent(new Event("focus"))),
  "Check again": (page) => press(page.locator("#content"), "Check again"),
};

describe("maintenance check", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  const installationBox = (page) => page.locator("#content .box").first();
  const result = (page) => installationBox(page).locator(".info");

  const cases = [
    {
      name: "an install that brings a Player",
      item: "Install",
      installed: false,
      back: "focus",
      meanwhile: (h) => installPlayer(h),
      settles: fakeBuild,
      reads: "Installation detected. Launch a game to check that the Player works.",
    },
    {
      name: "an update that leaves the build",
      item: "Update",
      installed: true,
      back: "Check again",
      reads:
        "No version change detected. The operation may have been canceled or the version may already be current. " +
        "Launch a game to check that the Player works.",
    },
    {
      name: "a repair that leaves the build, with the Player running",
      item: "Repair",
      installed: true,
      back: "focus",
      meanwhile: (h, install) => runPlayer(install.exe),
      reads:
        "No version change detected. A repair can keep the same version. Player process detected. Confirm that your game loads.",
    },
    {
      name: "an update to another build",
      item: "Update",
      installed: true,
      back: "Check again",
      meanwhile: (h) => installPlayer(h, { build: "version-1111222233334444" }),
      settles: "version-1111222233334444",
      reads: `Player version changed from ${fakeBuild}. Launch a game to check that the Player works.`,
    },
    {
      name: "a repair after which the Player is gone",
      item: "Repair",
      installed: true,
      back: "focus",
      meanwhile: (h, install) => rmSync(install.dir, { recursive: true }),
      reads: "Official website Player not detected. Complete setup or check the Roblox protocol association.",
    },
  ];
  for (const c of cases) {
    test(`${c.name} reads "${c.reads.split(".")[0]}." after the return`, async (t) => {
      let install;
      const { page, harness } = await openPage(browser, t, {
        prepare: (h) => {
          if (c.installed) install = installPlayer(h);
        },
      });
      t.after(() => stopProcessesUnder(harness.root));
      await ready(page);
      await goTo(page, "Player");
      const box = page.locator("#content .box", { has: page.locator("h3", { hasText: c.item }) });
      await press(box, c.item);
      await eventually(async () =>
        assert.equal(await notice(page).textContent(), "Official site opened. Check again after finishing there."),
      );
      // The desktop starts the address's handler without waiting for it, so its log may
      // come a moment after the notice.
      await eventually(async () => assert.deepEqual(harness.opened(), [addresses[c.item.toLowerCase()]]));
      // Nothing is shown until the user comes back.
      assert.equal(await result(page).count(), 0);

      if (c.meanwhile) c.meanwhile(harness, install);
      // The desktop's handler database takes in a newly registered handler a moment later,
      // as it does while the user is still in the browser.
      if (c.settles) {
        await eventually(async () => assert.equal((await harness.call({ Action: "refresh" })).Player.Build, c.settles));
      }
      await returns[c.back](page);
      await eventually(async () => assert.equal(await result(page).textContent(), c.reads), 10000);
      assert.equal(await installationBox(page).locator("button").textContent(), "Finish check");

      // The check stays pending on another page and shows again on return.
      await goTo(page, "Home");
      await goTo(page, "Player");
      assert.equal(await result(page).textContent(), c.reads);

      await press(installationBox(page), "Finish check");
      await eventually(async () => assert.equal(await result(page).count(), 0));
      assert.equal(await installationBox(page).locator("button").count(), 0);
    });
  }

  test("the focus refreshes only while a check is pending on the Player page", async (t) => {
    const seen = [];
    const { page, harness } = await openPage(browser, t, {
      intercept: (request, answer) => {
        seen.push(request.Action);
        return answer;
      },
    });
    await ready(page);
    await goTo(page, "Player");
    seen.length = 0;
    await returns.focus(page);
    await press(page.locator("#content .box", { has: page.locator("h3", { hasText: "Install" }) }), "Install");
    await eventually(async () => assert.deepEqual(seen, ["refresh", "install"]));
    await goTo(page, "Diagnostics");
    seen.length = 0;
    await returns.focus(page);
    installPlayer(harness);
    await goTo(page, "Player");
    assert.deepEqual(seen, ["refresh"]);
    assert.equal(
      await result(page).textContent(),
      "Installation detected. Launch a game to check that the Player works.",
    );
  });

  test("a link that fails starts no check and keeps the pending one", async (t) => {
    const { page, harness } = await openPage(browser, t, {
      intercept: (request, answer) =>
        request.Action === "update" ? { error: "The browser could not be started." } : answer,
    });
    await ready(page);
    await goTo(page, "Player");
    const item = (title) => page.locator("#content .box", { has: page.locator("h3", { hasText: title }) });
    await press(item("Install"), "Install");
    await eventually(async () =>
      assert.equal(await notice(page).textContent(), "Official site opened. Check again after finishing there."),
    );
    installPlayer(harness);
    // The update notes the new build before its link fails; a check started from it
    // would read "No version change detected".
    await press(item("Update"), "Update");
    await eventually(async () => assert.equal(await notice(page).textContent(), "The browser could not be started."));
    await press(page.locator("#content"), "Check again");
    await eventually(async () =>
      assert.equal(
        await result(page).textContent(),
        "Installation detected. Launch a game to check that the Player works.",
      ),
    );
  });
});

describe("diagnostics", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function diagnosticsPage(t, options) {
    const opened = await openPage(browser, t, options);
    await ready(opened.page);
    await goTo(opened.page, "Diagnostics");
    return opened;
  }

  const compatibility = [
    [
      "no Player",
      () => {},
      "Player not detected",
      "Safe Launch starts without Kelvadrome settings and keeps your saved profile.",
    ],
    [
      "a Player",
      (h) => installPlayer(h),
      fakeBuild,
      "Safe Launch starts without Kelvadrome settings and keeps your saved profile.",
    ],
    [
      "settings of another tool",
      (h) => installPlayer(h, { settings: '{"FFlagX": "1"}' }),
      fakeBuild,
      "External settings detected. Safe Launch preserves them.",
    ],
  ];
  for (const [name, prepare, heading, paragraph] of compatibility) {
    test(`the compatibility box with ${name}`, async (t) => {
      const { page } = await diagnosticsPage(t, { prepare });
      const box = page.locator("#content .box").first();
      assert.equal(await box.locator("h3").textContent(), heading);
      assert.equal(await box.locator("p").textContent(), paragraph);
      assert.deepEqual(await box.locator("button").allTextContents(), ["Safe Launch"]);
    });
  }

  test("the recovery and privacy boxes", async (t) => {
    const { page } = await diagnosticsPage(t);
    assert.deepEqual(await page.locator("#content h2").allTextContents(), ["Compatibility", "Recovery", "Privacy"]);
    const recovery = page.locator("#content .box").nth(1);
    assert.equal(await recovery.locator("h3").textContent(), "Last known good");
    assert.deepEqual(await recovery.locator("button").allTextContents(), [
      "Mark as working",
      "Restore working",
      "Undo last save",
    ]);
    assert.equal(
      await page.locator("#content .box").nth(2).textContent(),
      "Profiles and performance history stay on this PC. Casual Only is always active. No macros or Kelvadrome analytics.",
    );
  });

  const marked = () => ({ ...defaultState(), Profiles: [{ Name: "Personal", Preset: "Balanced", Custom: {} }] });
  const changed = () => ({
    ...marked(),
    Active: "New",
    Profiles: [...marked().Profiles, { Name: "New", Preset: "Default", Custom: {} }],
  });

  test('"Mark as working" changes nothing on the page and "Restore working" brings the mark back', async (t) => {
    const { page, harness } = await diagnosticsPage(t, { seed: (h) => h.call({ Action: "save", State: marked() }) });
    const before = await page.locator("#content").innerHTML();
    await press(page.locator("#content"), "Mark as working");
    await eventually(async () => assert.equal(await notice(page).textContent(), "Working configuration saved."));
    assert.equal(await page.locator("#content").innerHTML(), before);

    await harness.call({ Action: "save", State: changed() });
    await press(page.locator("#content"), "Restore working");
    assert.equal(await page.locator("#modal h2").textContent(), "Restore settings");
    await submitDialog(page, {}, "Restore");
    await eventually(async () =>
      assert.deepEqual(await page.locator("#active option").allTextContents(), ["Personal"]),
    );
    assert.deepEqual(await harness.call({ Action: "load" }), marked());
    assert.equal(await page.locator("#page").textContent(), "Diagnostics");
  });

  test('"Undo last save" brings back the state before the last save', async (t) => {
    const { page, harness } = await diagnosticsPage(t, {
      seed: async (h) => {
        await h.call({ Action: "save", State: marked() });
        await h.call({ Action: "save", State: changed() });
      },
    });
    assert.deepEqual(await page.locator("#active option").allTextContents(), ["Personal", "New"]);
    await press(page.locator("#content"), "Undo last save");
    await submitDialog(page, {}, "Restore");
    await eventually(async () =>
      assert.deepEqual(await page.locator("#active option").allTextContents(), ["Personal"]),
    );
    assert.deepEqual(await harness.call({ Action: "load" }), marked());
  });

  test("a restore without a copy keeps the dialog open with the native text", async (t) => {
    const { page, harness } = await diagnosticsPage(t, { seed: (h) => h.call({ Action: "save", State: marked() }) });
    await press(page.locator("#content"), "Restore working");
    await submitDialog(page, {}, "Restore");
    await eventually(async () => assert.match(await page.locator("#modal #error").textContent(), /working\.json/));
    assert.equal(await page.locator("#modal").evaluate((d) => d.open), true);
    assert.deepEqual(await harness.call({ Action: "load" }), marked());
  });

  test("a failed mark is shown and not reported as saved", async (t) => {
    const { page } = await diagnosticsPage(t, {
      intercept: (request, answer) => (request.Action === "checkpoint" ? { error: "Disk full." } : answer),
    });
    await press(page.locator("#content"), "Mark as working");
    await eventually(async () => assert.equal(await notice(page).textContent(), "Disk full."));
  });
});
