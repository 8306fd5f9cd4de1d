// A writer killed at any moment must leave state.json whole: the old bytes or the new.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";

import { Harness, removeFolder, tempFolder } from "./harness.mjs";

function bigState(label) {
  const Profiles = [];
  for (let i = 0; i < 400; i++)
    Profiles.push({ Name: `${label} profile ${i}`, Preset: "Default", Custom: { [`F${i}`]: label.repeat(50) } });
  return { SettingsBuild: "", Active: Profiles[0].Name, Profiles, Games: [], History: [], Pending: null };
}

test("a save killed at any point leaves the old or the new state file", async () => {
  const root = tempFolder();
  try {
    const states = [bigState("A"), bigState("B")];
    const stateFile = join(root, "Kelvadrome", "state.json");
    const bytes = [];
    const first = await Harness.start(root);
    for (const state of states) {
      await first.call({ Action: "save", State: state });
      bytes.push(readFileSync(stateFile, "utf8"));
    }
    await first.stop();

    let interrupted = 0;
    for (let round = 0; round < 25; round++) {
      const harness = await Harness.start(root);
      let answers = 0;
      harness.child.stdout.on("data", (chunk) => (answers += chunk.toString().split("\n").length - 1));
      const lines = [];
      for (let i = 0; i < 40; i++)
        lines.push(JSON.stringify([harness.token, { Action: "save", State: states[(round + i) % 2] }]));
      harness.child.stdin.write(lines.join("\n") + "\n");
      await new Promise((resolve) => setTimeout(resolve, 5 + ((round * 37) % 150)));
      harness.child.kill("SIGKILL");
      await new Promise((resolve) => harness.child.once("exit", resolve));
      if (answers < 40) interrupted++;
      const found = readFileSync(stateFile, "utf8");
      assert.ok(found === bytes[0] || found === bytes[1], `round ${round}: state.json is neither state`);
    }
    assert.ok(interrupted > 0, "no round was killed before its saves were done");
  } finally {
    removeFolder(root);
  }
});
