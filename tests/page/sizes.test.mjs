// Every page at the smallest, the starting and a large window size, with the longest
// names a user can give (a 35-character profile, 120-character game and scenario names,
// right-to-left names): nothing widens the page or leaves its box, and each view is kept
// as a picture. Also the contrast of the fields' borders, computed from the styles.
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
  pageKeys,
} from "./support.mjs";

const skip = await missing(["inspect"]);

const sizes = [
  { width: 760, height: 560 },
  { width: 1150, height: 790 },
  { width: 1600, height: 1000 },
];

const longProfile = "Competitive evening streaming setup";
const hebrewProfile =
  "\u05e4\u05e8\u05d5\u05e4\u05d9\u05dc \u05e2\u05e8\u05d1 \u05e9\u05dc \u05e1\u05d5\u05e3 \u05e9\u05d1\u05d5\u05e2";
const arabicGame =
  "\u0633\u0628\u0627\u0642 \u0627\u0644\u062c\u0632\u064a\u0631\u0629 \u0627\u0644\u0643\u0628\u064a\u0631";
const longGame =
  "Mega Ultimate Island Racing Championship Deluxe Edition with an Extra Long Subtitle " +
  "That Keeps Going Until It Ends Here!";
const unbroken =
  "Averyveryverylonggamenamewithoutanyblanksthatmustbreakanywhereandkeepsgoingonandonforever" +
  "andeverandeverandevermoreandmor";
const longScenario =
  "One complete lap around the whole island, starting at the harbour and passing the " +
  "lighthouse, the caves and the windmill";
assert.equal(longProfile.length, 35);
assert.deepEqual([longGame.length, unbroken.length, longScenario.length], [120, 120, 120]);

const run = (Preset, FPS, Low, Ping, Date, Scenario, Game) => ({
  Game,
  Scenario,
  Build: catalogBuild,
  Preset,
  Date,
  Stats: { FPS, Low, Seconds: 60.2 },
  Ping,
});

// Written as the stored file: the history and the pending run are the native side's own.
const longNames = {
  SettingsBuild: catalogBuild,
  Active: longProfile,
  Profiles: [
    { Name: longProfile, Preset: "Performance", Custom: { DFIntTestFrameCap: "120" } },
    { Name: hebrewProfile, Preset: "Balanced", Custom: {} },
  ],
  Games: [
    { Name: longGame, ID: "1818", Profile: longProfile },
    { Name: arabicGame, ID: "920587237", Profile: hebrewProfile },
    { Name: unbroken, ID: "9223372036854775807", Profile: longProfile },
  ],
  History: [
    {
      A: run("Default", 141.3, 88.1, 32, "2026-12-14T19:05:00Z", longScenario, "1818"),
      B: run("Performance", 162.8, 101.6, 31, "2026-12-14T19:20:00Z", longScenario, "1818"),
      Changed: true,
    },
    {
      A: run("Default", 120.4, 70.2, null, "2026-12-10T18:00:00Z", hebrewProfile, "920587237"),
      B: run("Balanced", 118.9, 72.5, null, "2026-12-10T18:12:00Z", hebrewProfile, "920587237"),
      Changed: false,
    },
  ],
  Pending: run("Default", 139.7, 86.4, 33, "2026-12-16T10:00:00Z", hebrewProfile, "920587237"),
};

const flags = {
  DFIntTestFrameCap: "120",
  [`FFlag${"VeryLongFlagName".repeat(6)}`]: "AValueWithoutAnyBreakOpportunityThatGoesOnAndOn",
  [arabicGame]: "1",
};

const withLongNames = {
  bridge: testCatalogBridgePath,
  prepare: (h) => {
    installPlayer(h, { build: catalogBuild });
    installPresentMon(h);
    h.writeData("state.json", JSON.stringify(longNames, null, 2));
  },
};

// What sticks out: the page wider than the window, and any element that reaches past the
// right edge of the box, card, dialog or column that holds it. The active-profile
// selector is meant to clip its text, so its own text is not counted, but its box is;
// so does the inspector's text area, whose long lines scroll inside it.
function overflow() {
  const out = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth) out.push(`page ${root.scrollWidth} > ${root.clientWidth}`);
  const holders = ".box, .empty, .hero, .preset, dialog, header, aside, #content";
  for (const el of document.querySelectorAll("aside *, main *, dialog[open] *")) {
    const rect = el.getBoundingClientRect();
    if (rect.width === 0 && rect.height === 0) continue;
    if (el.closest('#content [role="textbox"]')) continue;
    const holder = el.parentElement.closest(holders);
    if (!holder) continue; // the header and the content column themselves
    let right = holder.getBoundingClientRect().right;
    if (holder.id === "content") right -= parseFloat(getComputedStyle(holder).paddingRight);
    if (rect.right > right + 0.5) {
      out.push(`${el.tagName.toLowerCase()} "${el.textContent.slice(0, 30)}" ends at ${rect.right}, past ${right}`);
    }
  }
  const th = [...document.querySelectorAll("th")].filter((h) => h.getClientRects().length > 0);
  for (const h of th) {
    const line = parseFloat(getComputedStyle(h).lineHeight);
    const text = document.createRange();
    text.selectNodeContents(h);
    if (text.getBoundingClientRect().height > line * 1.5) out.push(`table head "${h.textContent}" wraps`);
  }
  return out;
}

// Contrast ratio of two computed colours, as WCAG 2.1 defines it.
function contrastOf() {
  const channels = (css) => css.match(/[\d.]+/g).map(Number);
  const luminance = (css) => {
    const [r, g, b] = channels(css)
      .slice(0, 3)
      .map((c) => {
        const v = c / 255;
        return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const opaque = (css) => channels(css).length === 3 || channels(css)[3] === 1;
  const ratio = (a, b) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The colour behind an element: the nearest opaque background around it.
  const behind = (el) => {
    for (let at = el.parentElement; at; at = at.parentElement) {
      const bg = getComputedStyle(at).backgroundColor;
      if (opaque(bg)) return bg;
    }
    return getComputedStyle(document.documentElement).backgroundColor;
  };
  const fields = [
    ...document.querySelectorAll(
      "#content input, #content select, #content textarea, dialog[open] input, " +
        "dialog[open] select, dialog[open] textarea, #content [role=textbox][aria-multiline=true]",
    ),
  ].filter((el) => el.type !== "checkbox");
  // The inspector's text area is an editable element inside the editor's box, which
  // draws the border.
  const box = (el) => (el.tagName === "DIV" ? el.closest(".cm-editor") : el);
  const kind = (el) =>
    el.tagName === "INPUT" ? el.type : el.tagName === "DIV" ? "textarea" : el.tagName.toLowerCase();
  return fields.map((el) => {
    const style = getComputedStyle(box(el));
    return {
      field: el.id || `option ${el.getAttribute("data-option")}`,
      kind: kind(el),
      border: style.borderTopColor,
      width: style.borderTopWidth,
      againstField: Math.round(ratio(style.borderTopColor, style.backgroundColor) * 100) / 100,
      againstAround: Math.round(ratio(style.borderTopColor, behind(box(el))) * 100) / 100,
    };
  });
}

describe("sizes and long names", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  for (const size of sizes) {
    test(`every page at ${size.width} x ${size.height} fits, kept as pictures`, async (t) => {
      const { page, errors } = await openPage(browser, t, { ...withLongNames, viewport: size });
      await ready(page);
      const found = {};
      for (const key of pageKeys) {
        await goTo(page, key);
        if (key === "FastFlags") {
          await page.locator("#raw").fill(JSON.stringify(flags, null, 2));
          await press(page.locator("#content"), "Inspect");
          await eventually(async () => assert.equal(await page.locator("#findings tr").count(), 3));
        }
        await screenshot(page, `page-${key}-${size.width}x${size.height}`);
        found[key] = await page.evaluate(overflow);
      }
      assert.deepEqual(found, Object.fromEntries(pageKeys.map((key) => [key, []])));
      // The long active name is clipped with an ellipsis inside the 180-pixel selector.
      const [width, selector] = await page.locator("#active").evaluate((el) => {
        const style = getComputedStyle(el);
        const name = document.createElement("span");
        name.style.font = style.font;
        name.style.whiteSpace = "pre";
        name.textContent = el.value;
        document.body.append(name);
        const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const clipped = name.getBoundingClientRect().width > room;
        name.remove();
        return [el.getBoundingClientRect().width, { clipped, ellipsis: style.textOverflow, value: el.value }];
      });
      assert.ok(width <= 180, `selector ${width} px wide`);
      assert.deepEqual(selector, { clipped: true, ellipsis: "ellipsis", value: longProfile });
      assert.deepEqual(errors, []);
    });
  }

  test("field borders stand out at least 3:1 from the field and from what is around it", async (t) => {
    const { page } = await openPage(browser, t, withLongNames);
    await ready(page);
    const measured = [];
    const measure = async () => measured.push(...(await page.evaluate(contrastOf)));
    await goTo(page, "Graphics");
    await measure();
    await goTo(page, "FastFlags");
    await page.locator("#raw").fill("{}");
    await press(page.locator("#content"), "Inspect");
    await eventually(async () => assert.equal(await page.locator("#search").count(), 1));
    await measure();
    await press(page.locator("#content"), "Export Custom");
    await measure();
    await press(page.locator("#modal"), "Cancel");
    await goTo(page, "Home");
    await press(page.locator("#content"), "Add game");
    await measure();
    // Every kind of field is among them: selectors, file, search and text fields, text areas.
    assert.deepEqual([...new Set(measured.map((m) => m.kind))].sort(), [
      "file",
      "search",
      "select",
      "text",
      "textarea",
    ]);
    assert.ok(["raw", "exported", "name", "place", "associated"].every((id) => measured.some((m) => m.field === id)));
    for (const m of measured) {
      assert.equal(m.width, "1px", m.field);
      assert.ok(m.againstField >= 3 && m.againstAround >= 3, JSON.stringify(m));
    }
    // One border colour for all of them, dark enough to stay within the theme.
    assert.deepEqual([...new Set(measured.map((m) => m.border))], ["rgb(106, 106, 112)"]);
  });
});
