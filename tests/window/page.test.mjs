// The product's page in the Linux window, seen from outside: the window is dark from its
// first frame, before the page has drawn anything.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { artifacts, program, Running, Session, waitFor, within, Xvfb } from "./display.mjs";

// The page's background colour, and the part of the 1150 × 790 window where the pages draw:
// right of the 206-pixel sidebar and below the 77-pixel header.
const background = [0x0b, 0x0b, 0x0c];
const contentArea = { x: 206, y: 77, width: 1150 - 206, height: 790 - 77 };

let xvfb;

before(async () => {
  xvfb = await Xvfb.start(1600, 1000, { blackRoot: true });
});

after(async () => {
  await xvfb?.stop();
});

// A picture of the window alone.
async function picture(id, name) {
  mkdirSync(artifacts, { recursive: true });
  const path = join(artifacts, `${name}.png`);
  await xvfb.tool("import", ["-window", id, path]);
  return path;
}

// The largest value of each colour channel inside the content area of a picture.
async function brightest(path) {
  const { x, y, width, height } = contentArea;
  const { stdout } = await xvfb.tool("convert", [
    path, "-crop", `${width}x${height}+${x}+${y}`, "+repage",
    "-format", "%[fx:round(255*maxima.r)] %[fx:round(255*maxima.g)] %[fx:round(255*maxima.b)]", "info:",
  ]);
  return stdout.trim().split(" ").map(Number);
}

const lighter = (rgb) => rgb.some((value, i) => value > background[i]);

async function mappedWindow(running) {
  const [id] = await waitFor("the window to map", async () => {
    if (!running.running) throw new Error(`the program ended: ${running.stderr}`);
    const found = await xvfb.windows();
    return found.length > 0 ? found : undefined;
  }, 30000, 20);
  return id;
}

describe("the page in the Linux window", () => {
  test("the first frames show no pixel lighter than the page background in the content area", async (t) => {
    const session = new Session();
    let running;
    t.after(() => {
      running?.kill();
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
    const state = { SettingsBuild: "", Active: "Personal", Profiles: [{ Name: "Personal", Preset: "Default", Custom: {} }],
      Games: [], History: [], Pending: null };
    await within(writeFile(stateFile, JSON.stringify(state)), 60000, () => "the page never read its state");
    await waitFor("the page to draw its content", async () => lighter(await brightest(await picture(id, "window-drawn"))),
      60000, 500);
  });
});
