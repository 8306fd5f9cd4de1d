// The flag inspector page at full size, measured in Chromium with the Performance API:
// from the click on "Inspect" to the frame that shows the report, and one keystroke in
// the text area (the input handler and the layout it causes, up to the next frame) with
// and without a report shown. The text is the bridge bench's generated object of about
// 1 MiB and 25,000 entries. It prints figures and asserts nothing.
import { launchBrowser, openPage, ready, goTo, flagObject, paste } from './support.mjs';

const rounds = Number(process.env.KELVA_PAGE_ROUNDS || 7);
const keystrokes = Number(process.env.KELVA_PAGE_KEYS || 25);

// The node:test context that openPage expects, for a script that is no test.
const cleanups = [];
const context = { after: (f) => cleanups.push(f) };

// Runs in the page: clicks "Inspect" and resolves with the time from the click to the
// end of the first frame that shows the report's heading.
function clickToPainted() {
  return new Promise((resolve) => {
    const content = document.getElementById('content');
    const observer = new MutationObserver(() => {
      if (!document.querySelector('#report h3')) return;
      observer.disconnect();
      requestAnimationFrame(() => setTimeout(() => {
        performance.mark('painted');
        resolve([performance.measure('inspect', 'click', 'painted').duration, window.bridgeTime]);
      }));
    });
    observer.observe(content, { childList: true, subtree: true });
    performance.clearMarks();
    performance.clearMeasures();
    window.bridgeTime = 0;
    performance.mark('click');
    document.querySelector('[data-action="inspect"]').click();
  });
}

// Runs in the page: puts the caret just after a line break near the middle of the text,
// where a typed blank keeps the object valid, and arms the timing of the next key, from
// the key's own time stamp to the end of the frame after its input event.
function armKeystroke() {
  const raw = document.getElementById('raw');
  const at = raw.value.indexOf('\n', raw.value.length >> 1) + 1;
  raw.focus();
  raw.setSelectionRange(at, at);
  window.keystroke = new Promise((resolve) => {
    raw.addEventListener('keydown', (ev) => {
      const start = ev.timeStamp;
      raw.addEventListener('input', () => requestAnimationFrame(() => setTimeout(() => {
        resolve(performance.now() - start);
      })), { once: true });
    }, { once: true });
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];
const line = (label, values) => console.log(`${label.padEnd(44)} median ${median(values).toFixed(1).padStart(7)} ms` +
  `   min ${Math.min(...values).toFixed(1)}   max ${Math.max(...values).toFixed(1)}   (${values.length} runs)`);

async function keystroke(page) {
  await page.evaluate(armKeystroke);
  await page.keyboard.press('Space');
  return page.evaluate(() => window.keystroke);
}

async function main() {
  const browser = await launchBrowser();
  cleanups.push(() => browser.close());
  const { page } = await openPage(browser, context);
  await ready(page);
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
  await goTo(page, 'FastFlags');
  const text = flagObject();
  await paste(page.locator('#raw'), text);

  const painted = [];
  const bridged = [];
  const pageShare = [];
  const withReport = [];
  // The first round warms the page up and is not counted.
  for (let i = 0; i <= rounds; i++) {
    const [ms, bridge] = await page.evaluate(clickToPainted);
    const heading = await page.locator('#report h3').textContent();
    if (i === 0) console.log(`report: ${heading}; text ${Buffer.byteLength(text)} bytes`);
    else {
      painted.push(ms);
      bridged.push(bridge);
      pageShare.push(ms - bridge);
    }
    const key = await keystroke(page);
    if (i > 0) withReport.push(key);
  }
  const withoutReport = [];
  for (let i = 0; i < keystrokes; i++) withoutReport.push(await keystroke(page));

  line('page: click on Inspect to painted report', painted);
  line('  of which the bound function (test harness)', bridged);
  line('  of which the page (the rest)', pageShare);
  line('page: keystroke with a report shown', withReport);
  line('page: keystroke without a report', withoutReport);
}

try {
  await main();
} finally {
  for (const f of cleanups.reverse()) await f();
}
