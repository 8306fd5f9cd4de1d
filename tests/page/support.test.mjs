// The bench of the page tests itself: a native side that is missing, or that does not
// answer an action the tests need, fails the tests instead of skipping them; the binding
// carries every text as the hosts do.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { missing, launchBrowser, openPage } from "./support.mjs";

const here = dirname(fileURLToPath(import.meta.url));

test("a harness that was not built fails the check", () => {
  const run = spawnSync(
    process.execPath,
    ["--input-type=module", "-e", "await (await import('./support.mjs')).missing();"],
    {
      cwd: here,
      env: { ...process.env, KELVA_BRIDGE: "/nonexistent/kelvadrome-bridge" },
      encoding: "utf8",
    },
  );
  assert.notEqual(run.status, 0);
  assert.match(run.stderr, /bridge harness not built at \/nonexistent\/kelvadrome-bridge/);
});

test("an action the native side does not answer fails the check", async () => {
  await assert.rejects(missing(["refresh", "no-such-action"]), /does not handle "no-such-action"/);
  assert.equal(await missing(["refresh", "load"]), null);
});

test("the binding carries every character both ways, in short lines and in long ones", async (t) => {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const received = [];
  const { page, harness } = await openPage(browser, t, {
    intercept: (request, answer) => {
      if (request.Action !== "echo") return answer;
      received.push(request.Text);
      return { ok: JSON.stringify(request.Text) };
    },
  });
  const long = "x".repeat(1 << 18); // a line this long leaves the page as a download
  for (const text of [
    "plain",
    "caf\u00e9 \u0080 \u07ff \u0800 \uffff \u{1F600} \u{10FFFF}",
    "lone \ud800 and \udc00, last \ud83d",
  ]) {
    for (const sent of [text, text + long]) {
      const echoed = await page.evaluate(
        async ([token, Text]) => JSON.parse(await window.native(token, { Action: "echo", Text })),
        [harness.token, sent],
      );
      // The line is JSON, which writes a lone surrogate as an escape: it arrives as it was.
      assert.equal(received.pop(), sent);
      assert.equal(echoed, sent);
    }
  }
});
