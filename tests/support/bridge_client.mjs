// One bridge harness process (`kelvadrome-bridge`), spoken to as the page speaks to the
// native side: one line out, one line back, in order. The bridge tests and the page tests
// both drive it through this.
import { spawn } from "node:child_process";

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
    // Lines are kept as the bytes the harness wrote, without a line's closing CR, so an
    // answer of megabytes can be passed on without being decoded.
    let partial = [];
    const finish = (bytes) => {
      const line = bytes.at(-1) === 0x0d ? bytes.subarray(0, -1) : bytes;
      const waiter = this.waiting.shift();
      if (waiter) waiter.resolve(line);
      else this.unread.push(line);
    };
    this.child.stdout.on("data", (chunk) => {
      let start = 0;
      for (let end; (end = chunk.indexOf(0x0a, start)) !== -1; start = end + 1) {
        finish(Buffer.concat([...partial, chunk.subarray(start, end)]));
        partial = [];
      }
      if (start < chunk.length) partial.push(chunk.subarray(start));
    });
    this.child.stdout.on("end", () => {
      if (partial.length > 0) finish(Buffer.concat(partial));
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

  // The next line the harness writes, as text, or as bytes when `bytes` is set. Lines are
  // answered in order, so callers that send several at once get their answers in the
  // order they asked.
  async nextLine({ bytes = false } = {}) {
    const line = await this.#nextBytes();
    return bytes ? line : line.toString();
  }

  #nextBytes() {
    if (this.unread.length > 0) return Promise.resolve(this.unread.shift());
    if (this.ended) return Promise.reject(this.ended);
    return new Promise((resolve, reject) => this.waiting.push({ resolve, reject }));
  }

  // Writes one line (text or bytes) and returns the harness's answer line as written,
  // as text, or as bytes when `bytes` is set.
  send(line, { bytes = false } = {}) {
    // Two writes, in order, rather than a copy of a line that can be a megabyte.
    this.child.stdin.write(line);
    this.child.stdin.write("\n");
    return this.nextLine({ bytes });
  }

  // Closes the harness's input, which ends it, and kills it if it has not ended by then.
  async stop(graceMs = 5000) {
    this.child.stdin.end();
    const timer = setTimeout(() => this.child.kill("SIGKILL"), graceMs);
    await this.exited;
    clearTimeout(timer);
  }
}
