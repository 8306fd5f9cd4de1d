// The product's page in the Linux window, seen from outside: the window is dark from its
// first frame, before the page has drawn anything, and an export asks where to save its
// file with the desktop's own save dialog.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, readdirSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { afterEach, beforeEach, describe, test } from "node:test";

import { defaultState } from "../support/bridge_client.mjs";
import { artifacts, program, Running, Session, waitFor, within, Xvfb } from "./display.mjs";

// The page's background colour, and the part of the 1150 × 790 window where the pages draw:
// right of the 206-pixel sidebar and below the 77-pixel header.
const background = [0x0b, 0x0b, 0x0c];
const contentArea = { x: 206, y: 77, width: 1150 - 206, height: 790 - 77 };

// A display of its own for each test, so that nothing one test started is still on it
// when the next begins.
let xvfb;

beforeEach(async () => {
  xvfb = await Xvfb.start(1600, 1000, { blackRoot: true });
});

afterEach(async () => {
  await xvfb?.stop();
});

// A picture of the window alone.
// ImageMagick's import has been seen to hang now and then while the web view starts up,
// so a picture that takes more than 20 seconds is taken again, three times at most.
async function picture(id, name) {
  mkdirSync(artifacts, { recursive: true });
  const path = join(artifacts, `${name}.png`);
  for (let attempt = 1; ; ++attempt) {
    try {
      await xvfb.tool("import", ["-window", id, path], 20000);
      return path;
    } catch (error) {
      if (!error.killed || attempt === 3) throw error;
      console.error(`# the picture ${name} took too long; taking it again`);
    }
  }
}

// The largest value of each colour channel inside the content area of a picture.
async function brightest(path) {
  const { x, y, width, height } = contentArea;
  const { stdout } = await xvfb.tool("convert", [
    path,
    "-crop",
    `${width}x${height}+${x}+${y}`,
    "+repage",
    "-format",
    "%[fx:round(255*maxima.r)] %[fx:round(255*maxima.g)] %[fx:round(255*maxima.b)]",
    "info:",
  ]);
  return stdout.trim().split(" ").map(Number);
}

const lighter = (rgb) => rgb.some((value, i) => value > background[i]);

async function mappedWindow(running) {
  const [id] = await waitFor(
    "the window to map",
    async () => {
      if (!running.running) throw new Error(`the program ended: ${running.stderr}`);
      const found = await xvfb.windows();
      return found.length > 0 ? found : undefined;
    },
    60000,
    20,
  );
  return id;
}

// A hash of the header's left part, where the page title stands.
async function titleSignature(path) {
  const { stdout } = await xvfb.tool("convert", [path, "-crop", "500x77+206+0", "+repage", "-format", "%#", "info:"]);
  return stdout.trim();
}

// Waits until the title shows something other than `before` and stays so for a second:
// a page is drawn with its title in one go.
async function titleChanged(id, before) {
  let previous = before;
  return waitFor(
    "the page title to change",
    async () => {
      const now = await titleSignature(await picture(id, "window-page"));
      const done = now === previous && now !== before;
      previous = now;
      return done ? now : undefined;
    },
    120000,
    1000,
  );
}

describe("the page in the Linux window", () => {
  test("the first frames show no pixel lighter than the page background in the content area", async (t) => {
    const session = new Session();
    let running;
    t.after(async () => {
      await running?.killAll();
      session.remove();
    });
    // The state file is a pipe that the test fills only after its pictures: until then
    // the page's first call waits and the page cannot draw its content.
    const data = join(session.localAppData, "Kelvadrome");
    mkdirSync(data, { recursive: true });
    const stateFile = join(data, "state.json");
    execFileSync("mkfifo", [stateFile]);

    running = new Running(program, [], session.env(xvfb));
    const id = await mappedWindow(running);
    const first = await brightest(await picture(id, "window-first-frame"));
    assert.ok(!lighter(first), `the first picture after the window mapped: brightest ${first}`);
    // The frames of the next two seconds, while the web view starts and loads the document.
    const end = Date.now() + 2000;
    for (let i = 1; Date.now() < end; i++) {
      const frame = await brightest(await picture(id, "window-early-frame"));
      assert.ok(!lighter(frame), `picture ${i}: brightest ${frame}`);
    }

    // Then the page goes on and draws, and the same measure sees it.
    const state = defaultState();
    await within(writeFile(stateFile, JSON.stringify(state)), 60000, () => "the page never read its state");
    await waitFor(
      "the page to draw its content",
      async () => lighter(await brightest(await picture(id, "window-drawn"))),
      120000,
      500,
    );
  });

  test("an export asks where to save with a dialog named after the file; Save writes it, Cancel nothing", async (t) => {
    const session = new Session();
    // GTK's file chooser keeps its settings in memory rather than in a dconf it cannot reach.
    const running = new Running(program, [], session.env(xvfb, { GSETTINGS_BACKEND: "memory" }));
    t.after(async () => {
      await running.killAll();
      session.remove();
    });
    const saved = join(session.home, "Kelvadrome-Custom.json");
    const title = "Save Kelvadrome-Custom.json";
    const exports = () => readdirSync(session.home).filter((name) => name.startsWith("Kelvadrome"));
    const keys = async (...names) => {
      for (const name of names) await xvfb.tool("xdotool", ["key", name]);
    };
    const saveDialog = async () => {
      const [found] = await waitFor(
        "the save dialog",
        async () => {
          const windows = await xvfb.windows(title);
          return windows.length > 0 ? windows : undefined;
        },
        60000,
      );
      return found;
    };
    const dialogClosed = () =>
      waitFor("the save dialog to close", async () => (await xvfb.windows(title)).length === 0, 30000);
    // The export dialog opens from its button; its stops are the text area, Cancel and
    // "Save JSON".
    const exportFrom = (...toButton) => keys(...toButton, "Return", "Tab", "Tab", "Return");

    const id = await mappedWindow(running);
    // The first page is drawn when its content area is.
    await waitFor(
      "the page to draw its content",
      async () => lighter(await brightest(await picture(id, "window-page"))),
      120000,
      500,
    );
    const home = await titleChanged(id, "");
    // From the keyboard: the fourth button of the navigation opens the flag inspector, and
    // the focus moves to the page title; from there "Export Custom" is the fifth stop,
    // after the profile selector, the file field, the text area and "Inspect".
    await keys("Tab", "Tab", "Tab", "Tab", "Return");
    await titleChanged(id, home);

    await exportFrom("Tab", "Tab", "Tab", "Tab", "Tab");
    const dialog = await saveDialog();
    assert.match(await xvfb.property(dialog, "WM_NAME"), new RegExp(`= "${title}"$`, "m"));
    assert.match(
      await xvfb.property(dialog, "WM_TRANSIENT_FOR"),
      new RegExp(`window id # 0x${Number(id).toString(16)}$`, "m"),
    );
    await picture(dialog, "window-save-dialog");
    assert.deepEqual(exports(), [], "nothing is written before the answer");
    // Enter takes the proposed name in the proposed folder, the home folder here.
    await keys("Return");
    await waitFor("the saved file", () => existsSync(saved) && readFileSync(saved, "utf8") === "{}", 60000);
    await dialogClosed();

    // The export button has the focus again once its dialog has closed.
    await exportFrom();
    await saveDialog();
    await keys("Escape");
    await dialogClosed();
    assert.deepEqual(exports(), ["Kelvadrome-Custom.json"]);
  });
});
