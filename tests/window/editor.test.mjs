// The flag inspector's editor in WebKitGTK, the Linux program's web view: the probe shows
// it under the page's own template, style sheet and Content-Security-Policy, keys are
// typed at the window as a user types them, and the probe reports the text after every
// change.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";

import { probe, Running, Session, Xvfb } from "./display.mjs";

let xvfb;
let session;
let running;
let ready;

before(async () => {
  xvfb = await Xvfb.start();
  session = new Session();
  running = new Running(probe, ["editor"], session.env(xvfb));
  ready = JSON.parse(await running.line("report "));
});

after(async () => {
  running?.kill();
  session?.remove();
  await xvfb?.stop();
});

// Reads the reported texts until one equals `expected`; fails with the last one seen.
async function reaches(expected) {
  let last = null;
  try {
    for (;;) {
      last = JSON.parse(await running.line("report ", 10000)).text;
      if (last === expected) return;
    }
  } catch (e) {
    throw new Error(`the text did not become ${JSON.stringify(expected)}; last ${JSON.stringify(last)}: ${e.message}`);
  }
}

const key = (...keys) => xvfb.tool("xdotool", ["key", "--delay", "60", ...keys]);
const type = (text) => xvfb.tool("xdotool", ["type", "--delay", "60", text]);

test("the editor runs under the page's policy, named, with the keyboard focus", () => {
  assert.deepEqual(ready, { ready: true, role: "textbox", label: "Preset JSON" });
});

test("typed keys, Enter and Backspace edit the text", async () => {
  await type('{"A": 12');
  await key("BackSpace", "Return");
  await type("}");
  await reaches('{"A": 1\n}');
});

test("select all, cut, paste and undo work from the keyboard", async () => {
  await key("ctrl+a", "ctrl+x");
  await reaches("");
  await key("ctrl+v", "ctrl+v");
  await reaches('{"A": 1\n}{"A": 1\n}');
  await key("ctrl+z");
  await reaches('{"A": 1\n}');
});
