// The bench of the page tests itself: a native side that is missing, or that does not
// answer an action the tests need, fails the tests instead of skipping them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { missing } from "./support.mjs";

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
