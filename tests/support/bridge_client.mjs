// One bridge harness process (`kelvadrome-bridge`), spoken to as the page speaks to the
// native side: one line out, one line back, in order. The bridge tests and the page tests
// both drive it through this.
import { spawn } from "node:child_process";
import { createInterface } from "node:readline";

// The state as the native side creates it on a first start.
export const defaultState = () => ({
  SettingsBuild: "",
  Active: "Personal",
  Profiles: [{ Name: "Personal", Preset: "Default", Custom: {} }],
  Games: [],
  History: [],
  Pending: null,
});

export class BridgeProcess {
  // `command` is the program and its arguments; `env` the whole environment it gets.
  constructor(command, env) {
    this.child = spawn(command[0], command.slice(1), { env, stdio: ["pipe", "pipe", "pipe"] });
    this.stderr = "";
    this.child.stderr.on("data", (chunk) => (this.stderr += chunk));
    // A harness killed on purpose closes its input; that is not the test's failure.
    this.child.stdin.on("error", () => {});
    this.unread = [];
    this.waiting = [];
    this.ended = null;
    createInterface({ input: this.child.stdout, crlfDelay: Infinity }).on("line", (line) => {
      const text = line.replace(/\r$/, "");
      const waiter = this.waiting.shift();
      if (waiter) waiter.resolve(text);
      else this.unread.push(text);
    });
    // Settles once the harness has ended, or could not start, with the reason.
    this.exited = new Promise((resolve) => {
      this.child.once("close", (code, signal) => resolve(`status ${code ?? signal}`));
      this.child.once("error", (error) => resolve(error.message));
    });
    this.exited.then((why) => {
      this.ended = new Error(`the bridge harness ended (${why}) without answering: ${this.stderr}`);
      for (const waiter of this.waiting.splice(0)) waiter.reject(this.ended);
    });
  }

  // The next line the harness writes. Lines are answered in order, so callers that send
  // several at once get their answers in the order they asked.
  nextLine() {
    if (this.unread.length > 0) return Promise.resolve(this.unread.shift());
    if (this.ended) return Promise.reject(this.ended);
    return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
  }

  // Writes one line (text or bytes) and returns the harness's answer line as written.
  send(line) {
    this.child.stdin.write(Buffer.concat([Buffer.from(line), Buffer.from("\n")]));
    return this.nextLine();
  }

  // Closes the harness's input, which ends it, and kills it if it has not ended by then.
  async stop(graceMs = 5000) {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill("SIGKILL"), graceMs);
    await this.exited;
    clearTimeout(timer);
  }
}
