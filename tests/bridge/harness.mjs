// Drives the bridge harness (`kelvadrome-bridge`) as the page would: one JSON line out,
// one JSON line back, in order.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";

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
    harness.first = JSON.parse(await harness.nextLine());
    return harness;
  }

  constructor(localAppData, extraEnv, program = command) {
    this.dataFolder = join(localAppData, "Kelvadrome");
    this.child = spawn(program[0], program.slice(1), {
      env: { ...process.env, LOCALAPPDATA: nativePath(localAppData), ...extraEnv },
      stdio: ["pipe", "pipe", "inherit"],
    });
    // A harness killed on purpose closes its input; that is not the test's failure.
    this.child.stdin.on("error", () => {});
    this.lines = createInterface({ input: this.child.stdout, crlfDelay: Infinity })[Symbol.asyncIterator]();
  }

  async nextLine() {
    const { value, done } = await this.lines.next();
    if (done) throw new Error("the harness ended without answering");
    return value.replace(/\r$/, "");
  }

  get token() {
    return this.first.token;
  }

  // Sends raw argument text and returns the parsed answer line ({ok} or {error}).
  async send(argumentsText) {
    this.child.stdin.write(argumentsText + "\n");
    return JSON.parse(await this.nextLine());
  }

  // Sends one line of raw bytes and returns the answer line exactly as written.
  async answerLine(bytes) {
    this.child.stdin.write(Buffer.concat([bytes, Buffer.from("\n")]));
    return this.nextLine();
  }

  // Calls `native` with this run's token; returns the reply text or throws the error text.
  async call(request, token = this.token) {
    const answer = await this.send(JSON.stringify([token, request]));
    if ("error" in answer) throw answer.error;
    return answer.ok;
  }

  async stop() {
    this.child.stdin.end();
    await new Promise((resolve) => this.child.once("exit", resolve));
  }
}
