import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync, writeFileSync, statSync, utimesSync } from "node:fs";
import { join } from "node:path";
import { afterEach, beforeEach, describe, test } from "node:test";

import { Harness, removeFolder, tempFolder } from "./harness.mjs";

const defaultState =
  '{"SettingsBuild":"","Active":"Personal","Profiles":[{"Name":"Personal","Preset":"Default","Custom":{}}],' +
  '"Games":[],"History":[],"Pending":null}';

const defaultIndented = `{
  "SettingsBuild": "",
  "Active": "Personal",
  "Profiles": [
    {
      "Name": "Personal",
      "Preset": "Default",
      "Custom": {}
    }
  ],
  "Games": [],
  "History": [],
  "Pending": null
}`;

function stateWith(changes) {
  return { ...JSON.parse(defaultState), ...changes };
}

let root;
let harness;

beforeEach(async () => {
  root = tempFolder();
  harness = await Harness.start(root);
});

afterEach(async () => {
  await harness.stop();
  removeFolder(root);
});

const file = (name) => join(harness.dataFolder, name);
const names = () => readdirSync(harness.dataFolder).sort();
const save = (state, Text = "") => harness.call({ Action: "save", Text, State: state });

describe("start", () => {
  test("first line carries the token and the page document with it", () => {
    assert.match(harness.token, /^[0-9a-f]{64}$/);
    const { document } = harness.first;
    assert.ok(document.startsWith("<!DOCTYPE html>"));
    assert.ok(document.includes(harness.token));
    for (const placeholder of ["__KEY__", "/*CSS*/", "/*JS*/"]) assert.ok(!document.includes(placeholder));
  });

  test("every start makes a new token", async () => {
    const second = await Harness.start(root);
    try {
      assert.notEqual(second.token, harness.token);
    } finally {
      await second.stop();
    }
  });
});

describe("load and save", () => {
  test("load without a state file answers the default state and writes nothing", async () => {
    assert.equal(await harness.call({ Action: "load" }), defaultState);
    assert.deepEqual(names(), []);
  });

  test("a wrong token is refused without touching the data folder", async () => {
    writeFileSync(file("state.json"), "{ broken");
    for (const token of ["", "0".repeat(64), harness.token.toUpperCase()]) {
      for (const Action of ["load", "refresh", "save", "checkpoint", "working"]) {
        await assert.rejects(harness.call({ Action }, token), (e) => e === "Invalid document.");
      }
    }
    assert.deepEqual(names(), ["state.json"]);
    assert.equal(readFileSync(file("state.json"), "utf8"), "{ broken");
  });

  test("save validates with the exact messages", async () => {
    const profile = { Name: "Personal", Preset: "Default", Custom: {} };
    const cases = [
      [{ Profiles: [{ ...profile, Name: " " }] }, "Choose a unique, non-empty profile name."],
      [{ Profiles: [profile, profile] }, "Choose a unique, non-empty profile name."],
      [{ Profiles: [{ ...profile, Preset: "Ultra" }] }, "Unknown preset."],
      [{ Active: "Nobody" }, "Missing active profile."],
      [
        { Games: [{ Name: "Tower", ID: "01", Profile: "Personal" }] },
        "Check the game name, profile and unique numeric Place ID.",
      ],
    ];
    for (const [changes, message] of cases) {
      await assert.rejects(save(stateWith(changes)), (e) => e === message);
    }
    assert.deepEqual(names(), []);
  });

  test("save writes indented bytes, skips unchanged writes and keeps the previous copy", async () => {
    assert.equal(await save(JSON.parse(defaultState)), defaultState);
    assert.equal(readFileSync(file("state.json"), "utf8"), defaultIndented);
    assert.deepEqual(names(), ["state.json"]);

    const old = new Date(2001, 1, 1);
    utimesSync(file("state.json"), old, old);
    await save(JSON.parse(defaultState));
    assert.equal(statSync(file("state.json")).mtimeMs, old.getTime());

    const changed = stateWith({ Games: [{ Name: "Tower", ID: "1818", Profile: "Personal" }] });
    const reply = JSON.parse(await save(changed));
    assert.deepEqual(reply.Games, changed.Games);
    assert.equal(readFileSync(file("previous.json"), "utf8"), defaultIndented);
  });

  test("save keeps the stored history and pending run", async () => {
    await save(JSON.parse(defaultState));
    const pending = {
      Game: "1",
      Scenario: "x",
      Build: "b",
      Preset: "Default",
      Date: "",
      Stats: { FPS: 1, Low: 1, Seconds: 60 },
      Ping: null,
    };
    const reply = JSON.parse(await save(stateWith({ History: null, Pending: pending })));
    assert.deepEqual(reply.History, []);
    assert.equal(reply.Pending, null);
  });
});

describe("recovery copies", () => {
  test("restoring before any checkpoint reports the missing file and changes nothing", async () => {
    await assert.rejects(
      harness.call({ Action: "working" }),
      (e) => typeof e === "string" && e.includes("working.json"),
    );
    assert.deepEqual(names(), []);
  });

  test("mark, change, restore and undo", async () => {
    const marked = stateWith({
      Profiles: [
        { Name: "Personal", Preset: "Default", Custom: {} },
        { Name: "Marked", Preset: "Custom", Custom: null },
      ],
    });
    await save(marked);
    assert.equal(await harness.call({ Action: "checkpoint" }), JSON.stringify(marked));
    assert.equal(readFileSync(file("working.json"), "utf8"), JSON.stringify(marked));

    await save(stateWith({ Active: "Personal" }));
    assert.equal(await harness.call({ Action: "working" }), JSON.stringify(marked));
    assert.equal(await harness.call({ Action: "previous" }), defaultState);
    assert.equal(await harness.call({ Action: "previous" }), JSON.stringify(marked));
  });

  test("restores work while the state file is unreadable; load and checkpoint report it", async () => {
    await save(JSON.parse(defaultState));
    await harness.call({ Action: "checkpoint" });
    writeFileSync(file("state.json"), "");
    writeFileSync(file("previous.json"), defaultIndented);
    const unreadable = "Unreadable state. Restore a backup in Diagnostics.";
    await assert.rejects(harness.call({ Action: "load" }), (e) => e === unreadable);
    await assert.rejects(harness.call({ Action: "checkpoint" }), (e) => e === unreadable);
    await assert.rejects(harness.call({ Action: "Load" }), (e) => e === unreadable);
    assert.equal(await harness.call({ Action: "previous" }), defaultState);
    assert.equal(readFileSync(file("state.json"), "utf8"), defaultIndented);
    assert.equal(await harness.call({ Action: "load" }), defaultState);
    await assert.rejects(harness.call({ Action: "Load" }), (e) => e === "Unknown operation.");
  });
});

describe("bad input", () => {
  test("malformed lines are answered with an error and the harness goes on", async () => {
    const lines = [
      "",
      "not json",
      "[]",
      `["${harness.token}"]`,
      `["${harness.token}", {"Action": 7}]`,
      `["${harness.token}", {"Action": "load"}`,
      "\u0000",
      `[1, 2]`,
    ];
    for (const line of lines) {
      const answer = await harness.send(line);
      assert.equal(typeof answer.error, "string", line);
      assert.ok(answer.error.endsWith("."), answer.error);
    }
    assert.equal(await harness.call({ Action: "load" }), defaultState);
    assert.ok(!existsSync(file("state.json")));
  });
});
