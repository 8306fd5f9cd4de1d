// The whole play-and-measure cycle through the harness, against a Player installed the way
// a user has it: launch a favorite through the registered protocol, let the snapshot adopt
// the started Player, capture with a PresentMon that checks its arguments, record run A,
// relaunch with another preset, capture and record run B into the history. PresentMon's
// trace session from a killed run is still there at the start, and so are the capture
// folders that killed runs left behind.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, existsSync, mkdirSync, readdirSync, readFileSync, utimesSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";

import { Harness, nativePath, removeFolder, tempFolder, testCatalogCommand, windows } from "./harness.mjs";

const build = "version-7e57ca7a1060";
const standIn = process.env.KELVA_STAND_IN;

let root;
let env;
let playerFolder;

// The Player's version folder with the stand-in as its executable, the roblox: protocol
// registered to start it, and the stand-in as PresentMon.exe on the program's PATH.
function install() {
  playerFolder = join(root, "local", "Roblox", "Versions", build);
  const tools = join(root, "tools");
  mkdirSync(playerFolder, { recursive: true });
  mkdirSync(tools, { recursive: true });
  const player = join(playerFolder, "RobloxPlayerBeta.exe");
  copyFileSync(standIn, player);
  copyFileSync(standIn, join(tools, "PresentMon.exe"));
  const log = join(root, "stand-in.log");
  if (windows) {
    env = {
      KELVA_WINEPREFIX: join(root, "wine"),
      WINEPATH: nativePath(tools),
      KELVA_STAND_IN_LOG: nativePath(log),
      KELVA_STAND_IN_SESSION: nativePath(session()),
    };
    const registered = wine([
      "reg",
      "add",
      "HKCR\\roblox\\shell\\open\\command",
      "/ve",
      "/d",
      `"${nativePath(player)}" %1`,
      "/f",
    ]);
    assert.equal(registered.status, 0, registered.stderr);
    return;
  }
  const data = join(root, "xdg-data");
  const config = join(root, "xdg-config");
  const system = join(root, "xdg-system");
  for (const folder of [join(data, "applications"), config, system]) mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(data, "applications", "player.desktop"),
    `[Desktop Entry]\nType=Application\nName=Player\nExec="${player}" %u\nMimeType=x-scheme-handler/roblox;\n`,
  );
  writeFileSync(join(config, "mimeapps.list"), "[Default Applications]\nx-scheme-handler/roblox=player.desktop\n");
  env = {
    XDG_DATA_HOME: data,
    XDG_CONFIG_HOME: config,
    XDG_DATA_DIRS: system,
    XDG_CONFIG_DIRS: system,
    PATH: `${tools}:${process.env.PATH}`,
    ProgramFiles: "",
    "ProgramFiles(x86)": "",
    KELVA_STAND_IN_LOG: log,
    KELVA_STAND_IN_SESSION: session(),
    TMPDIR: join(root, "tmp"),
  };
  mkdirSync(join(root, "tmp"));
}

// The stand-in PresentMon's trace session: there while a recording runs, left behind by a
// killed one.
const session = () => join(root, "session");

// Capture folders as killed runs leave them: one older than the 90-second limit on a run,
// and one that a capture may still be using.
const staleFolder = "kelvadrome-0123456789abcdef";
const recentFolder = "kelvadrome-fedcba9876543210";
function leaveCaptureFolders() {
  for (const name of [staleFolder, recentFolder]) mkdirSync(join(root, "tmp", name, "x"), { recursive: true });
  const old = new Date(Date.now() - 120000);
  utimesSync(join(root, "tmp", staleFolder), old, old);
}

function wine(args) {
  const emulator = testCatalogCommand[0];
  return spawnSync(emulator, args, { env: { ...process.env, ...env }, encoding: "utf8" });
}

// Ends every Player process the test started.
function stopPlayers(pids) {
  if (windows) wine(["taskkill", "/f", "/im", "RobloxPlayerBeta.exe"]);
  else
    for (const pid of pids)
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
}

async function until(harness, condition, what, ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const status = JSON.parse(await harness.call({ Action: "refresh" }));
    if (condition(status)) return status;
    if (Date.now() > deadline) assert.fail(`${what}; last status: ${JSON.stringify(status)}`);
    await sleep(200);
  }
}

const loggedLines = () =>
  existsSync(join(root, "stand-in.log")) ? readFileSync(join(root, "stand-in.log"), "utf8").split(/\r?\n/) : [];

const favoriteState = (profile) => ({
  SettingsBuild: "",
  Active: "Personal",
  Profiles: [
    { Name: "Personal", Preset: "Default", Custom: {} },
    { Name: "Fast", Preset: "Performance", Custom: {} },
  ],
  Games: [{ Name: "Tower", ID: "1818", Profile: profile }],
  History: [],
  Pending: null,
});

// Launches the favorite, waits for its Player to be adopted, captures and returns the
// snapshot holding the measured run.
async function launchAndMeasure(harness) {
  assert.equal(await harness.call({ Action: "launch", Game: "1818" }), "null");
  const adopted = await until(harness, (s) => s.Launched !== null, "the launched Player was never adopted");
  assert.equal(adopted.Launched.Game, "1818");
  assert.equal(await harness.call({ Action: "capture", Scenario: "  Lobby walk " }), "null");
  const measured = await until(harness, (s) => !s.Capturing, "the capture never ended", 60000);
  assert.equal(measured.Failure, "");
  assert.ok(measured.Result, "no measured run");
  return { adopted, measured };
}

before(() => {
  root = tempFolder();
  install();
});

after(() => {
  stopPlayers([]);
  if (windows) spawnSync("wineserver", ["-k"], { env: { ...process.env, WINEPREFIX: join(root, "wine") } });
  removeFolder(root);
});

test(
  "launch, measure run A, relaunch with another preset, measure run B",
  { skip: !standIn && "no stand-in program" },
  async () => {
    const local = join(root, "local");
    const shipped = await Harness.start(local, env);
    const pids = [];
    try {
      await shipped.call({ Action: "save", State: favoriteState("Personal") });
      writeFileSync(session(), "");
      if (!windows) leaveCaptureFolders();
      const { adopted, measured } = await launchAndMeasure(shipped);
      pids.push(adopted.Player.PID);
      // The new run took the old session over and ended it; only the recent folder stays.
      assert.equal(existsSync(session()), false, "the session left behind was not taken over");
      if (!windows) assert.deepEqual(readdirSync(join(root, "tmp")), [recentFolder]);
      assert.ok(loggedLines().includes("roblox://placeId=1818"), "the protocol handler was not given the place");
      // The Default preset with no settings file present writes nothing.
      assert.ok(!existsSync(join(playerFolder, "ClientSettings")));
      assert.ok(!existsSync(join(shipped.dataFolder, `managed-${build}.json`)));

      const run = measured.Result;
      assert.deepEqual([run.Game, run.Scenario, run.Build, run.Preset], ["1818", "Lobby walk", build, "Default"]);
      assert.equal(run.Stats.Seconds, 60.9);
      assert.equal(run.Stats.Low, 40);
      assert.match(run.Date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$/);
      const withA = JSON.parse(await shipped.call({ Action: "record", Ping: 30, Changed: false }));
      assert.equal(withA.Pending.Ping, 30);

      // The shipped catalog resolves only Default, so Performance cannot be launched with it.
      await shipped.call({ Action: "save", State: { ...favoriteState("Fast"), Pending: null } });
      stopPlayers(pids);
      await until(shipped, (s) => !s.Player.Running, "the first Player did not end");
    } finally {
      await shipped.stop();
    }

    const tested = await Harness.start(local, env, testCatalogCommand);
    try {
      const { adopted, measured } = await launchAndMeasure(tested);
      pids.push(adopted.Player.PID);
      assert.equal(measured.Result.Preset, "Performance");
      const settings = readFileSync(join(playerFolder, "ClientSettings", "ClientAppSettings.json"), "utf8");
      assert.equal(settings, '{\n  "DFIntTestFrameCap": "240",\n  "FFlagTestLowQuality": "true"\n}');
      const done = JSON.parse(await tested.call({ Action: "record", Ping: null, Changed: true }));
      assert.equal(done.Pending, null);
      assert.equal(done.History.length, 1);
      assert.deepEqual(
        [done.History[0].A.Preset, done.History[0].B.Preset, done.History[0].Changed],
        ["Default", "Performance", true],
      );
    } finally {
      stopPlayers(pids);
      await tested.stop();
    }
  },
);

test(
  "the stand-in PresentMon refuses a session left behind unless told to stop it",
  { skip: !standIn && "no stand-in program" },
  () => {
    const output = join(root, "refused", "frames.csv");
    mkdirSync(join(root, "refused"), { recursive: true });
    const args = (...extra) => [
      "--process_id",
      "1",
      "--session_name",
      "Kelvadrome",
      ...extra,
      "--v1_metrics",
      "--delay",
      "5",
      "--timed",
      "60",
      "--terminate_after_timed",
      "--terminate_on_proc_exit",
      "--no_track_input",
      "--output_file",
      nativePath(output),
    ];
    const run = (list) =>
      (windows ? wine([standIn, ...list]) : spawnSync(standIn, list, { env: { ...process.env, ...env } })).status;
    writeFileSync(session(), "");
    assert.equal(run(args()), 4);
    assert.equal(existsSync(output), false);
    assert.equal(run(args("--stop_existing_session")), 0);
    assert.equal(existsSync(output), true);
    assert.equal(existsSync(session()), false);
  },
);
