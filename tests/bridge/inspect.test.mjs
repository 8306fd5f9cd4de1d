// The flag inspector and the presets through the harness, against a Player installed the
// way a user has it: the harness built with the test catalog, whose one reviewed build is
// the installed one, and the product's harness, whose catalog is empty.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { chmodSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { flagObject } from "./flag_objects.mjs";
import { Harness, nativePath, removeFolder, tempFolder, testCatalogCommand, windows } from "./harness.mjs";

const testBuild = "version-7e57ca7a1060";

// A version folder under the local base folder holding the Player's executable, and the
// roblox: protocol registered to start it: a desktop entry on Linux, the registry value
// under Wine, in a prefix of this file's own so no other test sees the registration.
function installPlayer(root) {
  const local = join(root, "local");
  const exe = join(local, "Roblox", "Versions", testBuild, "RobloxPlayerBeta.exe");
  mkdirSync(join(exe, ".."), { recursive: true });
  writeFileSync(exe, "#!/bin/sh\n");
  chmodSync(exe, 0o755);
  if (windows) {
    const env = { ...process.env, KELVA_WINEPREFIX: join(root, "wine") };
    const command = `"${nativePath(exe)}" %1`;
    const added = spawnSync(
      testCatalogCommand[0],
      ["reg", "add", "HKCR\\roblox\\shell\\open\\command", "/ve", "/d", command, "/f"],
      {
        env,
        encoding: "utf8",
      },
    );
    assert.equal(added.status, 0, `could not register the protocol: ${added.stderr}`);
    return { local, env: { KELVA_WINEPREFIX: env.KELVA_WINEPREFIX } };
  }
  const env = {
    XDG_DATA_HOME: join(root, "xdg-data"),
    XDG_CONFIG_HOME: join(root, "xdg-config"),
    XDG_DATA_DIRS: join(root, "xdg-dirs"),
  };
  for (const folder of [join(env.XDG_DATA_HOME, "applications"), env.XDG_CONFIG_HOME, env.XDG_DATA_DIRS])
    mkdirSync(folder, { recursive: true });
  writeFileSync(
    join(env.XDG_DATA_HOME, "applications", "kelva-roblox.desktop"),
    `[Desktop Entry]\nType=Application\nName=Roblox Player\nExec="${exe}" %u\nMimeType=x-scheme-handler/roblox;\nNoDisplay=true\n`,
  );
  writeFileSync(
    join(env.XDG_CONFIG_HOME, "mimeapps.list"),
    "[Default Applications]\nx-scheme-handler/roblox=kelva-roblox.desktop\n",
  );
  return { local, env };
}

function stopWine(root) {
  if (windows) spawnSync("wineserver", ["-k"], { env: { ...process.env, WINEPREFIX: join(root, "wine") } });
}

let root;
let installed;
let tested; // the harness with the test catalog
let shipped; // the product's harness

before(async () => {
  root = tempFolder();
  installed = installPlayer(root);
  tested = await Harness.start(installed.local, installed.env, testCatalogCommand);
  shipped = await Harness.start(installed.local, installed.env);
});

after(async () => {
  await tested?.stop();
  await shipped?.stop();
  stopWine(root);
  removeFolder(root);
});

const inspect = async (Text, harness = tested) => JSON.parse(await harness.call({ Action: "inspect", Text }));
const inspectError = (Text) =>
  tested.call({ Action: "inspect", Text }).then(
    () => "(inspected)",
    (error) => error,
  );
const findings = (rows) => rows.map(([Key, Value, Status]) => ({ Key, Value, Status }));

describe("inspect with the catalog of the installed build", () => {
  test("the installed build is the test catalog's", async () => {
    const status = JSON.parse(await tested.call({ Action: "refresh" }));
    assert.equal(status.Player.Build, testBuild);
    assert.equal(status.Catalog.Options.length, 8);
  });

  test("every status, its text form and the accepted flags", async () => {
    const cases = [
      ["{}", [], {}],
      [" {}\n", [], {}],
      [
        '{"DFIntTestFrameCap": 60, "FIntTestAllowedOnly": 1, "FIntTestNoPermission": 1, "FIntTestDeprecated": 1, "FFlagElse": false}',
        [
          ["DFIntTestFrameCap", "60", "Verified"],
          ["FFlagElse", "false", "Unsupported"],
          ["FIntTestAllowedOnly", "1", "Allowed"],
          ["FIntTestDeprecated", "1", "Deprecated"],
          ["FIntTestNoPermission", "1", "Unverified"],
        ],
        { DFIntTestFrameCap: "60" },
      ],
      [
        '{"DFIntTestFrameCap": "240", "FFlagTestLowQuality": true}',
        [
          ["DFIntTestFrameCap", "240", "Verified"],
          ["FFlagTestLowQuality", "true", "Verified"],
        ],
        { DFIntTestFrameCap: "240", FFlagTestLowQuality: "true" },
      ],
      [
        '{"DFIntTestFrameCap": 30, "FIntTestAllowedOnly": 1.0, "FIntTestDeprecated": null, "X": [1, "x", null], "Y": {"b": 2, "a": "x"}, "Z": []}',
        [
          ["DFIntTestFrameCap", "30", "Invalid"],
          ["FIntTestAllowedOnly", "1.0", "Invalid"],
          ["FIntTestDeprecated", "<nil>", "Invalid"],
          ["X", "[1 x <nil>]", "Invalid"],
          ["Y", "map[a:x b:2]", "Invalid"],
          ["Z", "[]", "Invalid"],
        ],
        {},
      ],
    ];
    for (const [text, rows, accepted] of cases) {
      assert.deepEqual(await inspect(text), { Findings: findings(rows), Accepted: accepted }, text);
    }
  });

  test("repeated names and shared groups re-mark earlier entries", async () => {
    const cases = [
      [
        '{"b": 1, "DFIntTestFrameCap": 60, "b": 2, "B": 3, "b": "x", "a": 0, "DFIntTestFrameCap": 120}',
        [
          ["B", "3", "Unsupported"],
          ["DFIntTestFrameCap", "60", "Duplicate"],
          ["DFIntTestFrameCap", "120", "Duplicate"],
          ["a", "0", "Unsupported"],
          ["b", "1", "Duplicate"],
          ["b", "2", "Duplicate"],
          ["b", "x", "Duplicate"],
        ],
      ],
      [
        '{"FFlagTestLowQuality": true, "FFlagTestHighQuality": true, "FFlagTestMediumQuality": "true"}',
        [
          ["FFlagTestHighQuality", "true", "Conflict"],
          ["FFlagTestLowQuality", "true", "Conflict"],
          ["FFlagTestMediumQuality", "true", "Conflict"],
        ],
      ],
      [
        '{"FFlagTestLowQuality": true, "FFlagTestLowQuality": false, "FFlagTestHighQuality": true}',
        [
          ["FFlagTestHighQuality", "true", "Conflict"],
          ["FFlagTestLowQuality", "true", "Conflict"],
          ["FFlagTestLowQuality", "false", "Duplicate"],
        ],
      ],
    ];
    for (const [text, rows] of cases) {
      assert.deepEqual(await inspect(text), { Findings: findings(rows), Accepted: {} }, text);
    }
  });

  test("the reply is compact and keeps numbers as written", async () => {
    const reply = await tested.call({ Action: "inspect", Text: '{"n": -0, "e": 1E3, "s": "<\\u00e9>"}' });
    assert.equal(
      reply,
      '{"Findings":[{"Key":"e","Value":"1E3","Status":"Unsupported"},{"Key":"n","Value":"-0","Status":"Unsupported"},' +
        '{"Key":"s","Value":"\\u003cé\\u003e","Status":"Unsupported"}],"Accepted":{}}',
    );
  });

  test("the four errors", async () => {
    const exactly1MiB = '{"DFIntTestFrameCap": 60}'.padEnd(1048576, " ");
    assert.deepEqual((await inspect(exactly1MiB)).Accepted, { DFIntTestFrameCap: "60" });
    assert.equal(await inspectError(exactly1MiB + " "), "JSON must be under 1 MiB.");
    for (const text of ["", "  \n", "\uFEFF{}", "[]", '"{}"', "60", "null"]) {
      assert.equal(await inspectError(text), "Expected a JSON object of flag names and values.", JSON.stringify(text));
    }
    for (const text of ["{}{}", "{} 1", "{}]", '{"a": 1}\n"b"']) {
      assert.equal(await inspectError(text), "Unexpected data after JSON object.", JSON.stringify(text));
    }
    const malformed = [
      ['{"a" 1}', "Invalid JSON at line 1, column 6: expected ':' after an object member name."],
      ['{"a": 1,}', "Invalid JSON at line 1, column 9: expected a member name in double quotes after ','."],
      ['{\n"a": tru}', "Invalid JSON at line 2, column 6: expected true, false or null."],
      ['{"a": [1}', "Invalid JSON at line 1, column 9: expected ',' or ']' after an array element."],
      ['{"a": 1', "Invalid JSON: the text ends inside an object."],
    ];
    for (const [text, message] of malformed) assert.equal(await inspectError(text), message, text);
  });

  test("works while the state file cannot be read", async () => {
    writeFileSync(join(tested.dataFolder, "state.json"), "{ broken");
    try {
      assert.deepEqual(await inspect('{"DFIntTestFrameCap": 60}'), {
        Findings: findings([["DFIntTestFrameCap", "60", "Verified"]]),
        Accepted: { DFIntTestFrameCap: "60" },
      });
    } finally {
      removeFolder(join(tested.dataFolder, "state.json"));
    }
  });
});

describe("the shipped catalog", () => {
  const profiles = [
    { Name: "Plain", Preset: "Default", Custom: null },
    { Name: "Fast", Preset: "Performance", Custom: {} },
    { Name: "Middle", Preset: "Balanced", Custom: null },
    { Name: "Mine", Preset: "Custom", Custom: { DFIntTestFrameCap: "60" } },
  ];
  const state = { SettingsBuild: "", Active: "Fast", Profiles: profiles, Games: [], History: [], Pending: null };

  test("verifies nothing, even for the installed build", async () => {
    assert.deepEqual(await inspect('{"DFIntTestFrameCap": 60, "X": null}', shipped), {
      Findings: findings([
        ["DFIntTestFrameCap", "60", "Unverified"],
        ["X", "<nil>", "Invalid"],
      ]),
      Accepted: {},
    });
  });

  test("a save keeps any preset, but only Default resolves", async () => {
    const saved = JSON.parse(await shipped.call({ Action: "save", Text: "", State: state }));
    assert.deepEqual(saved.Profiles, profiles);
    assert.deepEqual(JSON.parse(await shipped.call({ Action: "load" })).Profiles, profiles);

    const status = JSON.parse(await shipped.call({ Action: "refresh" }));
    assert.equal(status.Player.Build, testBuild);
    assert.deepEqual(status.Catalog, { Options: null, Performance: null, Balanced: null });
    assert.deepEqual(status.Available, { Balanced: false, Default: true, Performance: false });
    // The same build with the test catalog offers every preset.
    const withCatalog = JSON.parse(await tested.call({ Action: "refresh" }));
    assert.deepEqual(withCatalog.Available, { Balanced: true, Default: true, Performance: true });
  });
});

// Answer lines kept from an earlier build: every status, repeated names and groups, escapes,
// number literals, text forms, every error text, malformed request lines, and large
// generated objects (kept as their length and SHA-256). A faster inspector, codec or
// harness must not change one byte of them.
describe("answer lines stay byte for byte as they were", () => {
  const golden = JSON.parse(readFileSync(new URL("./golden/inspect.json", import.meta.url), "utf8"));
  const harnessOf = (name) => (name === "catalog" ? tested : shipped);
  const inspectLine = (text) => `["__TOKEN__",${JSON.stringify({ Action: "inspect", Text: text })}]`;
  // The placeholder stands where the run's token goes; raw lines keep their bytes as they are.
  const withToken = (harness, bytes) =>
    Buffer.from(bytes.toString("latin1").replaceAll("__TOKEN__", harness.token), "latin1");

  test("requests written by hand", async () => {
    for (const c of golden.cases) {
      const harness = harnessOf(c.harness);
      let bytes;
      if (c.lineBase64 !== undefined) bytes = Buffer.from(c.lineBase64, "base64");
      else if (c.padded !== undefined)
        bytes = Buffer.from(inspectLine('{"DFIntTestFrameCap": 60}'.padEnd(c.padded, " ")));
      else bytes = Buffer.from(c.line);
      assert.equal(await harness.answerLine(withToken(harness, bytes)), c.reply, c.line ?? c.lineBase64 ?? c.padded);
    }
  });

  test("large generated objects", async () => {
    for (const g of golden.generated) {
      const harness = harnessOf(g.harness);
      const answer = await harness.answerLine(withToken(harness, Buffer.from(inspectLine(flagObject(g.entries)))));
      const bytes = Buffer.from(answer);
      assert.deepEqual(
        [bytes.length, createHash("sha256").update(bytes).digest("hex")],
        [g.length, g.sha256],
        `${g.entries} entries`,
      );
    }
  });
});
