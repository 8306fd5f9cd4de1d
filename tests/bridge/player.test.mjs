// Player services through the harness on the Linux stand-ins: a
// Player installed under LOCALAPPDATA as a user would have it, its desktop entry the
// default handler of roblox: in a temporary XDG world, and a logging handler for https:
// in place of the browser. GIO reads the XDG folders when the harness starts, so each
// harness gets its world in its environment.
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { defaultState } from "../support/bridge_client.mjs";
import { Harness, removeFolder, tempFolder, windows } from "./harness.mjs";

const build = "version-0a1b2c3d4e5f";
const changed = "Player changed. Refresh Graphics and review the settings again.";
const pages = [
  "https://www.roblox.com/download",
  "https://www.roblox.com/charts",
  "https://en.help.roblox.com/hc/en-us/articles/203312980",
  "https://github.com/GameTechDev/PresentMon/releases",
];

function write(path, text, mode) {
  writeFileSync(path, text);
  if (mode) chmodSync(path, mode);
}

// The user's desktop under `root`, which is also LOCALAPPDATA. With `player` false no
// handler for roblox: exists at all.
function desktop(root, { player = true } = {}) {
  const data = join(root, "xdg-data");
  const config = join(root, "xdg-config");
  const system = join(root, "xdg-system");
  for (const folder of [join(data, "applications"), config, system]) mkdirSync(folder, { recursive: true });
  const logger = join(root, "open handler.sh");
  write(logger, `#!/bin/sh\nprintf '%s\\n' "$@" >> '${join(root, "opened.log")}'\n`, 0o755);
  write(
    join(data, "applications", "logger.desktop"),
    `[Desktop Entry]\nType=Application\nName=Logger\nExec="${logger}" %u\nMimeType=x-scheme-handler/https;\n`,
  );
  let defaults = "[Default Applications]\nx-scheme-handler/https=logger.desktop\n";
  if (player) {
    const folder = join(root, "Roblox", "Versions", build);
    mkdirSync(folder, { recursive: true });
    copyFileSync("/bin/sleep", join(folder, "RobloxPlayerBeta.exe"));
    write(
      join(data, "applications", "player.desktop"),
      `[Desktop Entry]\nType=Application\nName=Player\nExec="${join(folder, "RobloxPlayerBeta.exe")}" %u\n` +
        "MimeType=x-scheme-handler/roblox;\n",
    );
    defaults += "x-scheme-handler/roblox=player.desktop\n";
  }
  write(join(config, "mimeapps.list"), defaults);
  // Nothing installed on the machine takes part: no system folders, no other bases.
  return {
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_DATA_DIRS: system,
    XDG_CONFIG_DIRS: system,
    ProgramFiles: "",
    "ProgramFiles(x86)": "",
  };
}

const opened = (root) => {
  const log = join(root, "opened.log");
  return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
};

async function eventually(condition, ms = 10000) {
  const until = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > until) return false;
    await sleep(50);
  }
  return true;
}

let root;
let harness;

async function start(options) {
  root = tempFolder();
  harness = await Harness.start(root, desktop(root, options));
}

afterEach(async () => {
  await harness.stop();
  removeFolder(root);
});

const save = (state, Text) => harness.call({ Action: "save", Text, State: state });
const stored = () => JSON.parse(readFileSync(join(harness.dataFolder, "state.json"), "utf8"));

describe("graphics save on an installed Player", { skip: windows && "the Linux stand-ins only" }, () => {
  beforeEach(() => start());

  test("passes when the page saw the detected build, and stores it", async () => {
    const reply = JSON.parse(await save({ ...defaultState(), SettingsBuild: build }, "graphics"));
    assert.equal(reply.SettingsBuild, build);
    assert.equal(stored().SettingsBuild, build);
  });

  test("fails for any other build and writes nothing", async () => {
    for (const seen of ["", "version-0a1b2c3d4e5e", build.toUpperCase(), `${build} `]) {
      await assert.rejects(save({ ...defaultState(), SettingsBuild: seen }, "graphics"), (e) => e === changed, seen);
    }
    assert.ok(!existsSync(join(harness.dataFolder, "state.json")));
  });

  test("a plain save keeps the stored build whatever the page sends", async () => {
    await save({ ...defaultState(), SettingsBuild: build }, "graphics");
    for (const Text of ["", "Graphics", "plain"]) {
      const reply = JSON.parse(
        await save({ ...defaultState(), SettingsBuild: "version-ff", Active: "Personal" }, Text),
      );
      assert.equal(reply.SettingsBuild, build, Text);
    }
    assert.equal(stored().SettingsBuild, build);
  });
});

describe("graphics save without a Player", { skip: windows && "the Linux stand-ins only" }, () => {
  beforeEach(() => start({ player: false }));

  test("passes for an empty build and stores it empty", async () => {
    await save({ ...defaultState(), SettingsBuild: "" }, "");
    writeFileSync(
      join(harness.dataFolder, "state.json"),
      JSON.stringify({ ...defaultState(), SettingsBuild: build }, null, 2),
    );
    const reply = JSON.parse(await save({ ...defaultState(), SettingsBuild: "" }, "graphics"));
    assert.equal(reply.SettingsBuild, "");
    assert.equal(stored().SettingsBuild, "");
    await assert.rejects(save({ ...defaultState(), SettingsBuild: build }, "graphics"), (e) => e === changed);
  });
});

describe("maintenance links", { skip: windows && "the Linux stand-ins only" }, () => {
  beforeEach(() => start());

  test("answer null and hand their official page to the shell, even with an unreadable state", async () => {
    mkdirSync(harness.dataFolder, { recursive: true });
    writeFileSync(join(harness.dataFolder, "state.json"), "{ unreadable");
    for (const Action of ["install", "update", "repair", "presentmon"]) {
      assert.equal(await harness.call({ Action }), "null", Action);
    }
    assert.ok(await eventually(() => opened(root).length === 4), `opened: ${opened(root)}`);
    assert.deepEqual(opened(root).sort(), [...pages].sort());
  });

  test("in other letter case are unknown operations and open nothing", async () => {
    for (const Action of ["Install", "UPDATE", "Repair", "PresentMon", "presentMon", "install "]) {
      await assert.rejects(harness.call({ Action }), (e) => e === "Unknown operation.", Action);
    }
    assert.equal(await harness.call({ Action: "update" }), "null");
    assert.ok(await eventually(() => opened(root).length === 1));
    await sleep(300);
    assert.deepEqual(opened(root), ["https://www.roblox.com/charts"]);
  });
});
