// Layout at four window sizes, read from computed styles, with a screenshot of each.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { missing, launchBrowser, openPage, ready, artifacts, defaultState } from "./support.mjs";

const skip = await missing();

const sizes = [
  // No rule applies.
  { width: 1200, height: 800, side: 206, cards: 4, bar: 77, heroMin: "228px", plots: 2 },
  // Narrow: smaller sidebar, two card columns, plots still side by side.
  { width: 900, height: 700, side: 166, cards: 2, bar: 77, heroMin: "228px", plots: 2 },
  // Narrower still: the plots stack.
  { width: 800, height: 700, side: 166, cards: 2, bar: 77, heroMin: "228px", plots: 1 },
  // Narrow and short: compact heights, and four smaller cards fit again.
  { width: 740, height: 520, side: 166, cards: 4, bar: 58, heroMin: "0px", plots: 1 },
];

const seeded = () => ({
  ...defaultState(),
  Profiles: [
    { Name: "Personal", Preset: "Default", Custom: {} },
    { Name: "A profile with a rather long name that must not widen anything", Preset: "Balanced", Custom: {} },
  ],
  Games: [
    { Name: "Obby", ID: "1818", Profile: "Personal" },
    { Name: "Averyveryverylonggamenamewithoutanyblanksthatmustbreakanywhere", ID: "920587237", Profile: "Personal" },
  ],
});

describe("layout", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
    mkdirSync(artifacts, { recursive: true });
  });
  after(() => browser.close());

  for (const size of sizes) {
    test(`${size.width} x ${size.height}`, async (t) => {
      const viewport = { width: size.width, height: size.height };
      const { page } = await openPage(browser, t, {
        viewport,
        seed: (h) => h.call({ Action: "save", State: seeded() }),
      });
      await ready(page);
      const measured = await page.evaluate(() => {
        const style = (sel) => getComputedStyle(document.querySelector(sel));
        const columns = (el) => getComputedStyle(el).gridTemplateColumns.split(" ").length;
        // The comparison plots are laid out by the same sheet wherever they appear.
        const plots = document.createElement("div");
        plots.className = "plots";
        plots.innerHTML = "<div></div><div></div>";
        document.getElementById("content").append(plots);
        const result = {
          side: parseFloat(style("aside").width),
          mainMargin: parseFloat(style("main").marginLeft),
          cards: columns(document.querySelector(".cards")),
          header: parseFloat(style("header").height),
          brand: parseFloat(style(".brand").height),
          heroMin: style(".hero").minHeight,
          plots: columns(plots),
          sideFixed: style("aside").position,
          overflow: document.documentElement.scrollWidth - document.documentElement.clientWidth,
          noticeHeight: document.getElementById("notice").getBoundingClientRect().height,
        };
        plots.remove();
        return result;
      });
      // Kept whether or not the checks below hold.
      await page.screenshot({ path: join(artifacts, `layout-${size.width}x${size.height}.png`) });
      assert.deepEqual(measured, {
        side: size.side,
        mainMargin: size.side,
        cards: size.cards,
        header: size.bar,
        brand: size.height <= 650 ? 58 : 83,
        heroMin: size.heroMin,
        plots: size.plots,
        sideFixed: "fixed",
        overflow: 0,
        noticeHeight: 0,
      });
    });
  }
});
