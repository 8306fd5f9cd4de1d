// Drives the bridge harness (`kelvadrome-bridge`) as the page would: one JSON line out,
// one JSON line back, in order.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { BridgeProcess } from "../support/bridge_client.mjs";

const command = (process.env.KELVA_BRIDGE || "").split("|").filter(Boolean);
// The same harness built with the test catalog (one reviewed build) in place of the shipped one.
export const testCatalogCommand = (process.env.KELVA_BRIDGE_TESTCATALOG || "").split("|").filter(Boolean);
export const windows = process.env.KELVA_WINDOWS === "1";

if (command.length === 0) throw new Error("KELVA_BRIDGE must name the harness to run");

// A folder as the program under test spells it: Windows programs under Wine see the
// Linux root as drive Z.
export function nativePath(path) {
  return windows ? "Z:" + path.replaceAll("/", "\\") : path;
}

export function tempFolder() {
  return mkdtempSync(join(tmpdir(), "kelva-bridge-"));
}

export function removeFolder(path) {
  rmSync(path, { recursive: true, force: true });
}

export class Harness {
  // `localAppData` is the Linux path of the folder that holds "Kelvadrome".
  static async start(localAppData, extraEnv = {}, program = command) {
    const harness = new Harness(localAppData, extraEnv, program);
    harness.first = JSON.parse(await harness.bridge.nextLine());
    return harness;
  }

  constructor(localAppData, extraEnv, program) {
    this.dataFolder = join(localAppData, "Kelvadrome");
    this.bridge = new BridgeProcess(program, { ...process.env, LOCALAPPDATA: nativePath(localAppData), ...extraEnv });
  }

  get child() {
    return this.bridge.child;
  }

  get token() {
    return this.first.token;
  }

  // Sends raw argument text and returns the parsed answer line ({ok} or {error}).
  async send(argumentsText) {
    return JSON.parse(await this.bridge.send(argumentsText));
  }

  // Sends one line of raw bytes and returns the answer line exactly as written.
  answerLine(bytes) {
    return this.bridge.send(bytes);
  }

  // Calls `native` with this run's token; returns the reply text or throws the error text.
  async call(request, token = this.token) {
    const answer = await this.send(JSON.stringify([token, request]));
    if ("error" in answer) throw answer.error;
    return answer.ok;
  }

  stop() {
    return this.bridge.stop();
  }
}
