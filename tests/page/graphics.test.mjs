// The Graphics page's Custom settings box: the verified options of the installed build,
// Save Custom and Use verified values, each checked in the stored state.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  missing,
  launchBrowser,
  openPage,
  ready,
  eventually,
  press,
  defaultState,
  notice,
  goTo,
  installPlayer,
  fakeBuild,
  catalogBuild,
  testCatalogBridgePath,
} from "./support.mjs";

const skip = await missing(["inspect"]);

const withCustom = (Custom, Preset = "Default") => ({
  ...defaultState(),
  SettingsBuild: catalogBuild,
  Profiles: [
    { Name: "Personal", Preset, Custom },
    { Name: "Other", Preset: "Balanced", Custom: { FFlagTestLowQuality: "true" } },
  ],
});

describe("graphics", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  async function graphicsPage(t, options) {
    const opened = await openPage(browser, t, options);
    await ready(opened.page);
    await goTo(opened.page, "Graphics");
    return opened;
  }

  // The test catalog's build, with a stored state.
  const catalogPage = (t, state, more = {}) =>
    graphicsPage(t, {
      bridge: testCatalogBridgePath,
      prepare: (h) => installPlayer(h, { build: catalogBuild }),
      seed: (h) => h.call({ Action: "save", State: state, Text: "graphics" }),
      ...more,
    });

  const caption = (page, preset) => page.locator(".preset", { hasText: preset }).locator("small").textContent();
  const selectors = (page) =>
    page.locator("select[data-option]").evaluateAll((all) =>
      all.map((s) => ({
        label: s.parentElement.firstChild.textContent,
        choices: [...s.options].map((o) => o.textContent),
        chosen: s.value,
      })),
    );
  const choose = async (page, label, value) => {
    const select = page.locator("label", { hasText: `${label} \u00b7 Verified` }).locator("select");
    await select.selectOption(value);
  };

  const noOptions = [
    ["a build the catalog does not know", (h) => installPlayer(h), fakeBuild],
    ["no Player", () => {}, "Player not detected"],
  ];
  for (const [name, prepare, line] of noOptions) {
    test(`with ${name} the box says there are no verified options`, async (t) => {
      const { page } = await graphicsPage(t, { prepare });
      const box = page.locator("#content .box");
      assert.equal(await box.locator("h3").textContent(), "No verified options for this build");
      assert.equal(
        await box.locator("p").textContent(),
        "Only settings with documented permission and a checked visual effect can be applied. Your saved preferences are preserved.",
      );
      assert.equal(await box.locator("small").textContent(), line);
      assert.equal(await caption(page, "Custom"), "Not verified");
      assert.equal(await page.locator('[data-action="custom"]').count(), 0);
    });
  }

  test("the verified options of the build are offered with the stored values chosen", async (t) => {
    const { page } = await catalogPage(t, withCustom({ DFIntTestFrameCap: "120" }));
    assert.deepEqual(await selectors(page), [
      { label: "Frame cap \u00b7 Verified", choices: ["Default", "60", "120", "240"], chosen: "120" },
      { label: "Low quality \u00b7 Verified", choices: ["Default", "true", "false"], chosen: "" },
      { label: "High quality \u00b7 Verified", choices: ["Default", "true"], chosen: "" },
      { label: "Frame cap (second) \u00b7 Verified", choices: ["Default", "30"], chosen: "" },
      { label: "Medium quality \u00b7 Verified", choices: ["Default", "true"], chosen: "" },
    ]);
    assert.equal(await caption(page, "Custom"), "Your settings");
    assert.equal(
      await page.locator("#content .heading", { hasText: "Custom settings" }).locator("button").textContent(),
      "Inspect JSON",
    );
  });

  test("Save Custom stores exactly the chosen values and switches to Custom", async (t) => {
    const { page, harness } = await catalogPage(t, withCustom({}, "Balanced"));
    assert.equal(await caption(page, "Custom"), "Needs setup");
    await choose(page, "Frame cap", "60");
    await choose(page, "Low quality", "false");
    await press(page.locator("#content"), "Save Custom");
    await eventually(async () => assert.equal(await notice(page).textContent(), "Custom saved for the next launch."));
    const stored = await harness.call({ Action: "load" });
    assert.deepEqual(stored.Profiles, [
      { Name: "Personal", Preset: "Custom", Custom: { DFIntTestFrameCap: "60", FFlagTestLowQuality: "false" } },
      withCustom({}).Profiles[1],
    ]);
    assert.equal(stored.SettingsBuild, catalogBuild);
    assert.equal(await page.locator(".preset.on b").textContent(), "Custom");
    assert.equal(await caption(page, "Custom"), "Your settings");
  });

  const refusals = [
    ["every selector at Default", [], "Error: Choose at least one verified setting."],
    [
      "two options of one group",
      [
        ["Low quality", "true"],
        ["High quality", "true"],
      ],
      "Error: Resolve conflicting or unverified options first.",
    ],
  ];
  for (const [name, choices, message] of refusals) {
    test(`Save Custom with ${name} is refused and nothing changes`, async (t) => {
      const state = withCustom({ DFIntTestFrameCap: "240" });
      const { page, harness } = await catalogPage(t, state);
      await choose(page, "Frame cap", "");
      for (const [label, value] of choices) await choose(page, label, value);
      await press(page.locator("#content"), "Save Custom");
      await eventually(async () => assert.equal(await notice(page).textContent(), message));
      assert.deepEqual(await harness.call({ Action: "load" }), state);
    });
  }

  test("stored values without a verified choice show as Default and the next save drops them", async (t) => {
    const stale = { DFIntTestFrameCap: "999", FFlagNotInCatalog: "1", FFlagTestLowQuality: "true" };
    const { page, harness } = await catalogPage(t, withCustom(stale));
    const shown = Object.fromEntries((await selectors(page)).map((s) => [s.label, s.chosen]));
    assert.equal(shown["Frame cap \u00b7 Verified"], "");
    assert.equal(shown["Frame cap (second) \u00b7 Verified"], "");
    assert.equal(shown["Low quality \u00b7 Verified"], "true");
    assert.equal(await page.getByText("FFlagNotInCatalog").count(), 0);
    await press(page.locator("#content"), "Save Custom");
    await eventually(async () => assert.equal(await notice(page).textContent(), "Custom saved for the next launch."));
    assert.deepEqual((await harness.call({ Action: "load" })).Profiles[0].Custom, { FFlagTestLowQuality: "true" });
  });

  test("Use verified values replaces the whole Custom map with the verified entries", async (t) => {
    const { page, harness } = await catalogPage(t, withCustom({ FFlagTestLowQuality: "true", FFlagOld: "1" }));
    await goTo(page, "FastFlags");
    await page.locator("#raw").fill('{"DFIntTestFrameCap": "120", "FFlagUnknown": "1", "FIntTestAllowedOnly": "1"}');
    await press(page.locator("#content"), "Inspect");
    await press(page.locator("#content"), "Use verified values");
    await eventually(async () => assert.equal(await notice(page).textContent(), "Custom saved for the next launch."));
    const stored = await harness.call({ Action: "load" });
    assert.deepEqual(stored.Profiles[0], { Name: "Personal", Preset: "Custom", Custom: { DFIntTestFrameCap: "120" } });
    assert.deepEqual(stored.Profiles[1], withCustom({}).Profiles[1]);
  });

  test("a save for another build than the installed one is refused and the profile stays", async (t) => {
    const state = withCustom({});
    // The page believes in another build than the native side detects.
    const { page, harness } = await catalogPage(t, state, {
      intercept: (request, answer) => {
        if (request.Action !== "refresh" || !("ok" in answer)) return answer;
        const status = JSON.parse(answer.ok);
        status.Player.Build = "version-0000";
        return { ok: JSON.stringify(status) };
      },
    });
    await choose(page, "Frame cap", "60");
    await press(page.locator("#content"), "Save Custom");
    await eventually(async () =>
      assert.equal(await notice(page).textContent(), "Player changed. Refresh Graphics and review the settings again."),
    );
    assert.deepEqual(await harness.call({ Action: "load" }), state);
  });
});
