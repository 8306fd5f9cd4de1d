// The flag inspector's text area, an editor that draws only the lines in view: editing
// from the keyboard, the clipboard with a megabyte, undo, what assistive technology is
// told, and the text it hands to an inspection.
import { describe, test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  missing,
  launchBrowser,
  openInspector,
  eventually,
  press,
  flagObject,
  paste,
  rawText,
  defaultState,
} from "./support.mjs";

const skip = await missing(["inspect"]);

describe("inspector text area", { skip: skip || false }, () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(() => browser.close());

  const inspectorPage = (t, options) => openInspector(browser, t, options);

  const heading = (page) => page.locator("#report h3");
  async function inspected(page, expected) {
    await press(page.locator("#content"), "Inspect");
    await eventually(async () => assert.equal(await heading(page).textContent(), expected), 15000);
  }

  test("is a named, multi-line text box without spell checking that shows {} while empty", async (t) => {
    const { page } = await inspectorPage(t);
    const box = page.getByRole("textbox", { name: "Preset JSON", exact: true });
    assert.equal(await box.getAttribute("id"), "raw");
    assert.deepEqual(
      await box.evaluate((el) => [el.getAttribute("aria-multiline"), el.spellcheck, el.isContentEditable]),
      ["true", false, true],
    );
    const placeholder = page.locator("#content .cm-placeholder");
    assert.equal(await placeholder.textContent(), "{}");
    assert.equal(await placeholder.isVisible(), true);
    await box.click();
    await page.keyboard.type("{");
    assert.equal(await placeholder.count(), 0);
    // Sized and lettered as the other text areas: monospace 13 px, at least 145 px high,
    // resized only in height.
    const look = await page.locator("#content .cm-editor").evaluate((el) => {
      const style = getComputedStyle(el);
      const text = getComputedStyle(el.querySelector(".cm-scroller"));
      return [style.resize, style.minHeight, el.getBoundingClientRect().height, text.fontSize, text.lineHeight];
    });
    assert.deepEqual(look, ["vertical", "145px", 145, "13px", "20.15px"]);
  });

  test("typing, Enter, Backspace and Delete edit the text as in a text area, Tab moves on", async (t) => {
    const { page } = await inspectorPage(t);
    await page.locator("#raw").click();
    await page.keyboard.type('{  "A": 1x');
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Home");
    await page.keyboard.press("Delete");
    await page.keyboard.press("End");
    await page.keyboard.press("Enter");
    await page.keyboard.type("}");
    // Enter breaks the line without indenting the new one.
    assert.equal(await rawText(page), '  "A": 1\n}');
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate(() => document.activeElement.textContent), "Inspect");
    assert.equal(await rawText(page), '  "A": 1\n}');
  });

  test("select all and delete empties it, and undo and redo step back and forth", async (t) => {
    const { page } = await inspectorPage(t);
    await page.locator("#raw").fill('{"FFlagA": 1}');
    await inspected(page, "1 entries \u00b7 0 verified");
    await page.locator("#raw").click();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Delete");
    assert.equal(await rawText(page), "");
    // The change drops the report at once, as typing does.
    assert.equal(await page.locator("#report").count(), 0);
    await page.keyboard.press("Control+Z");
    assert.equal(await rawText(page), '{"FFlagA": 1}');
    await page.keyboard.press("Control+Shift+Z");
    assert.equal(await rawText(page), "");
    await page.keyboard.press("Control+Z");
    await inspected(page, "1 entries \u00b7 0 verified");
  });

  test("a report dropped by a key is neither seen nor read out at once, and leaves when the page is idle", async (t) => {
    const { page } = await inspectorPage(t);
    await page.locator("#raw").fill('{"FFlagA": 1}');
    await inspected(page, "1 entries \u00b7 0 verified");
    // The page's idle moment is held back, so what the key itself left can be seen.
    await page.evaluate(() => {
      window.requestIdleCallback = (callback) => {
        window.heldIdle = callback;
        return 1;
      };
    });
    const search = await page.locator("#search").boundingBox();
    await page.locator("#raw").click();
    await page.keyboard.press("End");
    await page.keyboard.type(" ");
    assert.equal(await page.locator("#report").count(), 0);
    // Nothing of the box can be clicked where its filter field was.
    const there = { x: search.x + search.width / 2, y: search.y + search.height / 2 };
    assert.equal(
      await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest(".report") ?? null, there),
      null,
    );
    assert.equal(await page.getByRole("table").count(), 0);
    assert.deepEqual(
      await page.locator(".report").evaluateAll((boxes) => boxes.map((b) => getComputedStyle(b).opacity)),
      ["0"],
    );
    await page.evaluate(() => window.heldIdle());
    assert.equal(await page.locator(".report").count(), 0);
  });

  test("a megabyte cut and pasted back with the keyboard comes back whole and inspects", async (t) => {
    const { page } = await inspectorPage(t);
    const text = flagObject();
    await paste(page.locator("#raw"), text);
    assert.equal(await rawText(page), text);
    // Only the lines in view are drawn, yet the clipboard gets the whole text.
    await page.locator("#raw").focus();
    await page.keyboard.press("Control+A");
    await page.keyboard.press("Control+X");
    assert.equal(await rawText(page), "");
    await page.keyboard.press("Control+V");
    await page.keyboard.press("Control+V");
    assert.equal(await rawText(page), text + text);
    await page.keyboard.press("Control+Z");
    assert.equal(await rawText(page), text);
    await inspected(page, "25000 entries \u00b7 0 verified");
  });

  test("a paste into the middle replaces the selection only", async (t) => {
    const { page } = await inspectorPage(t);
    await page.locator("#raw").fill('{"A": 1, "B": 2}');
    await page.locator("#raw").evaluate((el) => {
      el.focus();
      el.setSelectionRange(9, 15);
      const clipboardData = new DataTransfer();
      clipboardData.setData("text/plain", '"C": 3');
      el.dispatchEvent(new ClipboardEvent("paste", { clipboardData, bubbles: true, cancelable: true }));
    });
    assert.equal(await rawText(page), '{"A": 1, "C": 3}');
    await inspected(page, "2 entries \u00b7 0 verified");
  });

  test("a file dropped on it is not read into the text", async (t) => {
    const { page } = await inspectorPage(t);
    await page.locator("#raw").fill("{}");
    const dropped = await page.locator("#raw").evaluate((el) => {
      const data = new DataTransfer();
      data.items.add(new File(['{"Dropped": 1}'], "flags.json", { type: "application/json" }));
      const drop = new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true });
      el.dispatchEvent(drop);
      return drop.defaultPrevented;
    });
    assert.equal(dropped, true);
    await page.evaluate(() => new Promise((r) => setTimeout(r, 200)));
    assert.equal(await rawText(page), "{}");
  });

  test("a redraw keeps the text, the focus and the undo history", async (t) => {
    const { page } = await inspectorPage(t, {
      seed: (h) =>
        h.call({
          Action: "save",
          State: {
            ...defaultState(),
            Profiles: [
              { Name: "Personal", Preset: "Default", Custom: {} },
              { Name: "Work", Preset: "Default", Custom: {} },
            ],
          },
        }),
    });
    await page.locator("#raw").click();
    await page.keyboard.type('{"A": 1}');
    // Choosing the active profile redraws the page; the focus goes back to the selector
    // then, so the text area is taken up again with the keyboard as a user would.
    await page.locator("#active").selectOption("Work");
    await eventually(async () => assert.equal(await page.locator("#active").inputValue(), "Work"));
    assert.equal(await rawText(page), '{"A": 1}');
    await page.locator("#raw").focus();
    await page.keyboard.press("End");
    await page.keyboard.type(" ");
    assert.equal(await rawText(page), '{"A": 1} ');
    await page.keyboard.press("Control+Z");
    await page.keyboard.press("Control+Z");
    assert.equal(await rawText(page), "");
  });

  test("a loaded file starts the text anew", async (t) => {
    const { page } = await inspectorPage(t);
    await page.locator("#raw").fill('{"Typed": 1}');
    await page.locator("#file").setInputFiles({
      name: "flags.json",
      mimeType: "application/json",
      buffer: Buffer.from('{"Loaded": 1}'),
    });
    await eventually(async () => assert.equal(await rawText(page), '{"Loaded": 1}'));
    await page.locator("#raw").focus();
    await page.keyboard.press("Control+Z");
    assert.equal(await rawText(page), '{"Loaded": 1}');
    await inspected(page, "1 entries \u00b7 0 verified");
  });
});
