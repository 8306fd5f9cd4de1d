// The flag inspector page at full size, measured in Chromium with the Performance API:
// from the click on "Inspect" to the frame that shows the report, split into the bound
// function's time and the page's; and one keystroke in the text area (the input handlers
// and the layout they cause, up to the next frame) with and without a report shown,
// beside the same keystroke in a bare text area. The text is the bridge bench's generated
// object of about 1 MiB and 25,000 entries. It prints figures and asserts nothing.
//
// The bound function here is the page tests' binding (support.mjs): the request line
// leaves the page as a file the browser downloads, the harness answers, and the answer
// line comes back as a file the page reads, since the DevTools protocol itself takes tens
// of milliseconds a megabyte. Its time is the harness's plus that carriage, which the window
// hosts do in memory.
import { launchBrowser, openPage, ready, goTo, flagObject, paste } from "./support.mjs";

const rounds = Number(process.env.KELVA_PAGE_ROUNDS || 7);
const keystrokes = Number(process.env.KELVA_PAGE_KEYS || 25);
// Rounds run first and not counted. Besides the page, they warm up this process: the
// megabyte-sized lines it carries take fresh memory on every round until its collector
// first returns some, which takes about five rounds and adds some 20 ms to each of them.
const warmups = 6;

// The node:test context that openPage expects, for a script that is no test.
const cleanups = [];
const context = { after: (f) => cleanups.push(f) };

// Runs in the page: clicks "Inspect" and resolves with the time from the click to the
// end of the first frame that shows the report's heading.
function clickToPainted() {
  return new Promise((resolve) => {
    const content = document.getElementById("content");
    const observer = new MutationObserver(() => {
      if (!document.querySelector("#report h3")) return;
      observer.disconnect();
      requestAnimationFrame(() =>
        setTimeout(() => {
          performance.mark("painted");
          resolve([performance.measure("inspect", "click", "painted").duration, window.bridgeTime]);
        }),
      );
    });
    observer.observe(content, { childList: true, subtree: true });
    performance.clearMarks();
    performance.clearMeasures();
    window.bridgeTime = 0;
    performance.mark("click");
    document.querySelector('[data-action="inspect"]').click();
  });
}

// Runs in the page: puts the caret near the middle of the text, one character after a
// line break; the key press that follows (ArrowLeft) brings it to the start of that line,
// where a typed blank keeps the object valid, and into view, as it is while one types.
function placeCaret() {
  const raw = document.getElementById("raw");
  const at = raw.value.indexOf("\n", raw.value.length >> 1) + 2;
  raw.focus();
  raw.setSelectionRange(at, at);
}

// Runs in the page: resolves once what the last key caused has been drawn.
const settled = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve)));

// Runs in the page: arms the timing of the next key: from the key's own time stamp to the
// end of the frame after its input event, and the time the page's own input handlers
// take (between a listener that runs before them and one that runs after them; in the
// inspector that is the editor reading the change and the page's reaction to it).
function armKeystroke() {
  const raw = document.getElementById("raw");
  window.keystroke = new Promise((resolve) => {
    raw.addEventListener(
      "keydown",
      (ev) => {
        const start = ev.timeStamp;
        let before = 0;
        window.addEventListener(
          "input",
          () => {
            before = performance.now();
          },
          { capture: true, once: true },
        );
        window.addEventListener(
          "input",
          () => {
            const handlers = performance.now() - before;
            requestAnimationFrame(() => setTimeout(() => resolve([performance.now() - start, handlers])));
          },
          { once: true },
        );
      },
      { once: true },
    );
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const line = (label, values) =>
  console.log(
    `${label.padEnd(44)} median ${median(values).toFixed(1).padStart(7)} ms` +
      `   min ${Math.min(...values).toFixed(1)}   max ${Math.max(...values).toFixed(1)}   (${values.length} runs)`,
  );

// One blank typed at the start of a line near the middle of the text, the caret in view
// and the page at rest before the key.
async function keystroke(page) {
  await page.evaluate(placeCaret);
  await page.keyboard.press("ArrowLeft");
  await page.evaluate(settled);
  await page.evaluate(armKeystroke);
  await page.keyboard.press("Space");
  return page.evaluate(() => window.keystroke);
}

// The same keystroke in a text area alone on a page, of the inspector's size and font:
// what the browser itself takes for a megabyte of text, whatever the page does.
async function bareKeystrokes(browser, text) {
  const page = await browser.context.newPage();
  await page.setContent(
    '<textarea id="raw" spellcheck="false" ' +
      'style="box-sizing:border-box;width:869px;height:145px;padding:8px 10px;font:13px/1.55 monospace"></textarea>',
  );
  await page.locator("#raw").evaluate((el, value) => {
    el.value = value;
  }, text);
  const times = [];
  for (let i = 0; i < keystrokes; i++) times.push((await keystroke(page))[0]);
  await page.close();
  return times;
}

async function main() {
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page, harness } = await openPage(browser, context);
  await ready(page);
  // The harness's own time, from its input line written to its answer line read: the
  // native side's share of the bound function. The rest of the bound function is the
  // carriage of the texts between the page and this process.
  let harnessTime = 0;
  const send = harness.bridge.send.bind(harness.bridge);
  harness.bridge.send = (...args) => {
    const start = performance.now();
    const answer = send(...args);
    answer.then(() => (harnessTime += performance.now() - start)).catch(() => {});
    return answer;
  };
  // The time the bound function takes, to tell the bridge's share from the page's.
  await page.evaluate(() => {
    const native = window.native;
    window.native = async (...args) => {
      const start = performance.now();
      try {
        return await native(...args);
      } finally {
        window.bridgeTime += performance.now() - start;
      }
    };
  });
  await goTo(page, "FastFlags");
  const text = flagObject();
  await paste(page.locator("#raw"), text);

  const painted = [];
  const bridged = [];
  const harnessed = [];
  const carried = [];
  const pageShare = [];
  const withReport = [];
  const handlersWithReport = [];
  for (let i = 1 - warmups; i <= rounds; i++) {
    harnessTime = 0;
    const [ms, bridge] = await page.evaluate(clickToPainted);
    const heading = await page.locator("#report h3").textContent();
    if (i === 1 - warmups) console.log(`report: ${heading}; text ${Buffer.byteLength(text)} bytes`);
    if (i > 0) {
      painted.push(ms);
      bridged.push(bridge);
      harnessed.push(harnessTime);
      carried.push(bridge - harnessTime);
      pageShare.push(ms - bridge);
    }
    // The key is typed once the report's 500 rows and the row after them are all drawn.
    await page.waitForFunction(() => document.querySelectorAll("#findings tr").length === 501);
    const [key, handlers] = await keystroke(page);
    if (i > 0) {
      withReport.push(key);
      handlersWithReport.push(handlers);
    }
  }
  const withoutReport = [];
  const handlersWithout = [];
  for (let i = 0; i < keystrokes; i++) {
    const [key, handlers] = await keystroke(page);
    withoutReport.push(key);
    handlersWithout.push(handlers);
  }
  const bare = await bareKeystrokes(browser, text);

  line("page: click on Inspect to painted report", painted);
  line("  of which the bound function (test harness)", bridged);
  line("    of which the harness, through its pipes", harnessed);
  line("    of which the carriage to and from it", carried);
  line("  of which the page (the rest)", pageShare);
  line("page: keystroke with a report shown", withReport);
  line("  of which the page's input handlers", handlersWithReport);
  line("page: keystroke without a report", withoutReport);
  line("  of which the page's input handlers", handlersWithout);
  line("for scale: keystroke in a bare text area", bare);
}

try {
  await main();
} finally {
  for (const f of cleanups.reverse()) await f();
}
