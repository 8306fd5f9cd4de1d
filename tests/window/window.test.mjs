// The Linux program `kelvadrome` under Xvfb, seen from outside as a user's desktop sees
// it: its window, title, size, position and minimum size, the single-instance lock, the
// silent exits of start-up, and closing. A screenshot of the running window is kept in
// the build folder's artifacts.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { artifacts, descendants, gone, program, Running, Session, waitFor, Xvfb } from "./display.mjs";

// An odd screen size, so that centring must round its halves down.
const screen = { width: 1601, height: 901 };
let xvfb;

before(async () => {
  xvfb = await Xvfb.start(screen.width, screen.height);
});

after(async () => {
  await xvfb?.stop();
});

async function startWindow(session, extraEnv = {}) {
  const running = new Running(program, [], session.env(xvfb, extraEnv));
  const id = await waitFor("the window", async () => {
    if (!running.running) {
      // Start-up ends silently; how far it got shows in what it made.
      const made = existsSync(join(session.localAppData, "Kelvadrome")) ? "after" : "before";
      const exit = JSON.stringify(await running.exited);
      throw new Error(
        `the program ended ${made} making its data folder, ${exit}, on ${xvfb.display}: ${running.stderr}`,
      );
    }
    const found = await xvfb.windows();
    return found.length > 0 ? found : undefined;
  });
  assert.equal(id.length, 1, "one window");
  return { running, id: id[0] };
}

async function closeAndWait(running, id) {
  const children = descendants(running.pid);
  await xvfb.close(id);
  const exit = await running.exit();
  assert.deepEqual([exit.code, exit.signal], [0, null]);
  await waitFor("WebKit's processes to end", () => children.every(gone), 15000);
  return exit;
}

describe("the window", () => {
  const session = new Session();
  let first;

  before(async () => {
    first = await startWindow(session);
  });

  after(async () => {
    first?.running.kill();
    session.remove();
  });

  test("is titled Kelvadrome, 1150 × 790, centred on the screen with halves rounded down", async () => {
    const info = await xvfb.info(first.id);
    assert.equal(info.mapState, "IsViewable");
    assert.deepEqual(
      { x: info.x, y: info.y, width: info.width, height: info.height },
      { x: Math.floor((screen.width - 1150) / 2), y: Math.floor((screen.height - 790) / 2), width: 1150, height: 790 },
    );
    assert.match(await xvfb.property(first.id, "WM_NAME"), /= "Kelvadrome"$/m);
    assert.match(await xvfb.property(first.id, "_NET_WM_NAME"), /= "Kelvadrome"$/m);
  });

  test("asks the window manager for a minimum size of 760 × 560 and no maximum", async () => {
    // The hint follows the window's creation (start-up steps 6 and 7); a window manager
    // reads it whenever it changes.
    const hints = await waitFor(
      "the minimum-size hint",
      async () => {
        const text = await xvfb.property(first.id, "WM_NORMAL_HINTS");
        return /minimum size: 760 by 560/.test(text) ? text : undefined;
      },
      10000,
    );
    assert.match(hints, /program specified minimum size: 760 by 560/);
    assert.doesNotMatch(hints, /maximum size/);
  });

  test("shows the page, kept as a screenshot", async () => {
    mkdirSync(artifacts, { recursive: true });
    const path = join(artifacts, "window.png");
    // The page is drawn once its script has run (a blank view has a handful of colours),
    // and settled once two screenshots a second apart are the same.
    let previous = "";
    await waitFor(
      "the page to be drawn and settled",
      async () => {
        await xvfb.screenshot(path);
        const signature = await xvfb.signature(path);
        const settled = signature === previous && (await xvfb.colours(path)) > 64;
        previous = signature;
        return settled;
      },
      30000,
      1000,
    );
    assert.ok(existsSync(path));
  });

  test("shows no context menu on a right click", async () => {
    // With the web view's debugging on, the same click maps WebKit's menu (Back, Forward,
    // Stop, Reload, Inspect Element) as new pop-up windows.
    const before = await xvfb.mappedWindows();
    assert.ok(before.includes(first.id));
    await xvfb.tool("xdotool", ["mousemove", "--window", first.id, "600", "400", "click", "3"]);
    await sleep(1000);
    assert.deepEqual(await xvfb.mappedWindows(), before);
  });

  test("keeps its web view's data under the data folder's WebView and nothing in the home folder", () => {
    assert.ok(existsSync(join(session.localAppData, "Kelvadrome", "WebView")));
    assert.ok(!existsSync(join(session.home, ".local")));
    assert.ok(!existsSync(join(session.home, ".cache", "webkitgtk")));
  });

  test("a second start in the same session ends at once with status 0 and no second window", async () => {
    // Its own data folder shows how far it got: it must end before making one.
    const other = join(session.root, "second");
    const second = new Running(program, [], session.env(xvfb, { LOCALAPPDATA: other }));
    const exit = await second.exit(10000);
    assert.deepEqual([exit.code, exit.signal, second.stderr], [0, null, ""]);
    // At once: before any data folder, window or web process (about 0.1 s when idle).
    assert.ok(exit.ms < 5000, `ended after ${exit.ms} ms`);
    assert.ok(!existsSync(other), "no data folder was made");
    await sleep(500);
    assert.deepEqual(await xvfb.windows(), [first.id]);
    assert.ok(first.running.running, "the first copy runs on");
  });

  test("a start in another logon session runs normally", async () => {
    const elsewhere = new Session();
    const running = new Running(program, [], elsewhere.env(xvfb));
    try {
      const found = await waitFor("a second window", async () => {
        const windows = await xvfb.windows();
        return windows.length === 2 ? windows : undefined;
      });
      await closeAndWait(
        running,
        found.find((id) => id !== first.id),
      );
    } finally {
      running.kill();
      elsewhere.remove();
    }
  });

  test("closing the window ends the process with status 0, and its WebKit processes with it", async () => {
    await closeAndWait(first.running, first.id);
    assert.deepEqual(await xvfb.windows(), []);
  });

  test("the lock is free again once the program has ended", async () => {
    const again = await startWindow(session);
    await closeAndWait(again.running, again.id);
  });
});

describe("start-up failures end silently with status 0 and no window", () => {
  const session = new Session();
  after(() => session.remove());

  const cases = [
    [
      "the data folder cannot be created (LOCALAPPDATA below a regular file)",
      () => {
        writeFileSync(join(session.root, "file"), "x");
        return { LOCALAPPDATA: join(session.root, "file", "below") };
      },
    ],
    ["LOCALAPPDATA is empty", () => ({ LOCALAPPDATA: "" })],
    ["there is no display for the window", () => ({ DISPLAY: ":9999" })],
  ];
  for (const [name, environment] of cases) {
    test(name, async () => {
      const running = new Running(program, [], session.env(xvfb, environment()));
      const exit = await running.exit(10000);
      assert.deepEqual([exit.code, exit.signal, running.stderr], [0, null, ""]);
      assert.deepEqual(await xvfb.windows(), []);
    });
  }
});
