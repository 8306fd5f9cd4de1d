// The bridge called from the page in the real window: kelvadrome-window-probe is the
// program's own start-up and WebKitGTK host, showing the product's template and style
// sheet with a test script (probe.js) that calls `native` and two test functions and
// reports how each promise settled.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";
import { after, before, test } from "node:test";

import { bridge, descendants, gone, probe, processName, Running, Session, Xvfb, waitFor } from "./display.mjs";

let xvfb;
let session;
let running;
let report;

before(async () => {
  xvfb = await Xvfb.start();
  session = new Session();
  running = new Running(probe, [], session.env(xvfb));
  report = JSON.parse(await running.line("report "));
});

after(async () => {
  running?.kill();
  session?.remove();
  await xvfb?.stop();
});

// The reply of the bridge harness, with a data folder as fresh as the probe's.
async function harnessReply(request) {
  const fresh = new Session();
  const child = spawn(bridge, [], {
    env: { ...process.env, LOCALAPPDATA: fresh.localAppData },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const { token } = JSON.parse((await lines.next()).value);
  child.stdin.end(JSON.stringify([token, request]) + "\n");
  const answer = JSON.parse((await lines.next()).value);
  fresh.remove();
  return answer;
}

test("the page has a global function native", () => {
  assert.equal(report.native, "function");
});

test("a call with the page's token reaches native and resolves with the reply text as a string", async () => {
  assert.equal(report.load.settled, "resolved");
  assert.equal(report.load.type, "string");
  const expected = await harnessReply({ Action: "load" });
  assert.equal(report.load.value, expected.ok);
  assert.equal(typeof JSON.parse(report.load.value), "object");
});

test("a wrong or empty token rejects with the text Invalid document.", () => {
  for (const outcome of [report.wrongToken, report.emptyToken])
    assert.deepEqual(outcome, { settled: "rejected", type: "string", value: "Invalid document." });
});

test("an error of the dispatcher rejects with its text unchanged", () => {
  assert.deepEqual(report.unknown, { settled: "rejected", type: "string", value: "Unknown operation." });
});

test("a call with the wrong number of arguments is rejected by the host with a text", () => {
  assert.equal(report.oneArgument.settled, "rejected");
  assert.equal(report.oneArgument.type, "string");
  assert.notEqual(report.oneArgument.value, "");
});

test("calls outstanding together are served in order, each settling its own promise", () => {
  assert.deepEqual(report.order, ["[1]", "[2]", "[3]", "[4]", "[5]"]);
});

test("replies and error texts arrive exactly: quotes, backslashes, newlines, U+2028, </script>, emoji, controls", () => {
  assert.deepEqual(report.echo, Array(report.echo.length).fill(true));
  assert.deepEqual(report.refuse, Array(report.refuse.length).fill(true));
  assert.ok(report.echo.length >= 10);
});

test("the web view has the keyboard focus: a key typed at the window reaches the page", async () => {
  await xvfb.tool("xdotool", ["key", "k"]);
  assert.deepEqual(JSON.parse(await running.line("report ", 10000)), { key: "k" });
});

test("a web process that dies is replaced and the page starts again, still bound to native", async () => {
  const [web] = descendants(running.pid).filter((pid) => processName(pid).startsWith("WebKitWebProces"));
  assert.ok(web, "a WebKit web process runs below the program");
  process.kill(web, "SIGKILL");
  await waitFor("the web process to end", () => gone(web), 10000);
  const again = JSON.parse(await running.line("report "));
  assert.deepEqual(again.wrongToken, report.wrongToken);
  assert.equal(again.load.value, report.load.value);
  assert.ok(running.running);
});

test("closing the window ends the probe with status 0, while background work still runs", async () => {
  assert.deepEqual(report.busy, { settled: "resolved", type: "string", value: "null" });
  const [id] = await waitFor("the window", async () => {
    const found = await xvfb.windows();
    return found.length === 1 ? found : undefined;
  });
  await xvfb.close(id);
  const exit = await running.exit();
  assert.deepEqual([exit.code, exit.signal], [0, null]);
});
