// Support for the window tests: a private Xvfb server per test file, the program started
// in a session of its own (HOME, XDG_RUNTIME_DIR, LOCALAPPDATA), and the X11 tools that
// look at its windows from outside: xdotool, xwininfo, xprop and ImageMagick's import.
import { execFile, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";
import { promisify } from "node:util";

const run = promisify(execFile);

export const program = process.env.KELVA_PROGRAM;
export const probe = process.env.KELVA_PROBE;
export const closer = process.env.KELVA_CLOSE;
export const bridge = process.env.KELVA_BRIDGE;
export const artifacts = process.env.KELVA_ARTIFACTS;

export function tempFolder(name = "kelva-window-") {
  return mkdtempSync(join(tmpdir(), name));
}

export function removeFolder(path) {
  rmSync(path, { recursive: true, force: true });
}

// `promise`, or a failure with `message` after `timeoutMs`; the timer never keeps the
// test process alive.
export async function within(promise, timeoutMs, message) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(message())), timeoutMs);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls `check` until it returns something other than undefined/false, or fails.
export async function waitFor(what, check, timeoutMs = 30000, everyMs = 100) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value !== undefined && value !== false) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(everyMs);
  }
}

// An Xvfb server on a display number it picks itself (-displayfd), so test files can run
// side by side. Without -noreset the server resets whenever its last client leaves, and a
// client that connects during the reset is dropped: seen here as one X connection in ten
// failing when short-lived clients (xdotool, xprop) come and go.
// `blackRoot` paints the desktop black instead of Xvfb's grey weave, so that in a picture
// only what a program paints can be lighter than black.
export class Xvfb {
  static async start(width = 1920, height = 1080, { blackRoot = false } = {}) {
    const server = new Xvfb();
    const args = ["-displayfd", "3", "-noreset", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp"];
    if (blackRoot) args.push("-br");
    server.child = spawn("Xvfb", args, {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    server.child.stderr.resume();
    let text = "";
    server.display = await new Promise((resolve, reject) => {
      server.child.stdio[3].on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(":" + text.trim());
      });
      server.child.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
    });
    return server;
  }

  async stop() {
    if (this.child.exitCode !== null) return;
    const ended = new Promise((resolve) => this.child.once("exit", resolve));
    this.child.kill("SIGTERM");
    await ended;
  }

  // Runs one X client against this display. A client that has not finished after
  // `timeoutMs` is killed and its run fails, so a stuck client fails the test with its
  // name instead of holding it until the suite's time runs out.
  async tool(command, args, timeoutMs = 60000) {
    return run(command, args, {
      env: { ...process.env, DISPLAY: this.display },
      timeout: timeoutMs,
      killSignal: "SIGKILL",
    });
  }

  // Top-level windows named exactly `name` that are mapped (xdotool matches a regex).
  async windows(name = "Kelvadrome") {
    try {
      const { stdout } = await this.tool("xdotool", ["search", "--onlyvisible", "--name", `^${name}$`]);
      return stdout.split("\n").filter(Boolean);
    } catch (error) {
      if (error.code === 1) return []; // xdotool finds nothing
      throw error;
    }
  }

  async info(id) {
    const { stdout } = await this.tool("xwininfo", ["-id", id]);
    const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)[1]);
    return {
      x: number("Absolute upper-left X"),
      y: number("Absolute upper-left Y"),
      width: number("Width"),
      height: number("Height"),
      mapState: /Map State:\s+(\w+)/.exec(stdout)[1],
    };
  }

  // The mapped children of the root window: top-level windows, menus and pop-ups.
  async mappedWindows() {
    const { stdout } = await this.tool("xwininfo", ["-root", "-children"]);
    // Decimal, as xdotool writes window ids.
    const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+)\s/gm)].map((match) => String(parseInt(match[1], 16)));
    const mapped = [];
    for (const id of ids) {
      try {
        if ((await this.info(id)).mapState === "IsViewable") mapped.push(id);
      } catch {
        // gone meanwhile
      }
    }
    return mapped;
  }

  async property(id, name) {
    const { stdout } = await this.tool("xprop", ["-id", id, name]);
    return stdout;
  }

  async screenshot(path) {
    await this.tool("import", ["-window", "root", path]);
  }

  // The number of distinct colours in an image (a blank or half-drawn page has very few),
  // and a hash of its pixels.
  async colours(path) {
    const { stdout } = await this.tool("identify", ["-format", "%k", path]);
    return Number(stdout);
  }

  async signature(path) {
    const { stdout } = await this.tool("identify", ["-format", "%#", path]);
    return stdout.trim();
  }

  async close(id) {
    await this.tool(closer, [id]);
  }
}

// A logon session of its own: the lock lives in its runtime folder, the data folder under
// its LOCALAPPDATA, and nothing reaches the real home folder.
export class Session {
  constructor(root = tempFolder()) {
    this.root = root;
    this.home = join(root, "home");
    this.runtime = join(root, "runtime");
    this.localAppData = join(root, "local");
    for (const folder of [this.home, this.runtime]) mkdirSync(folder, { recursive: true, mode: 0o700 });
  }

  env(xvfb, extra = {}) {
    return {
      PATH: process.env.PATH,
      DISPLAY: xvfb.display,
      HOME: this.home,
      XDG_RUNTIME_DIR: this.runtime,
      LOCALAPPDATA: this.localAppData,
      // No accessibility bus under Xvfb.
      NO_AT_BRIDGE: "1",
      GDK_BACKEND: "x11",
      ...extra,
    };
  }

  remove() {
    removeFolder(this.root);
  }
}

// A started program with its exit status and its standard output a line at a time.
export class Running {
  constructor(command, args, env) {
    this.started = Date.now();
    this.child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    this.stderr = "";
    this.child.stderr.on("data", (chunk) => (this.stderr += chunk));
    this.exited = new Promise((resolve) =>
      this.child.on("exit", (code, signal) => resolve({ code, signal, ms: Date.now() - this.started })),
    );
    this.lines = createInterface({ input: this.child.stdout, crlfDelay: Infinity })[Symbol.asyncIterator]();
  }

  get pid() {
    return this.child.pid;
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  // The next output line that starts with `prefix`, without it.
  async line(prefix, timeoutMs = 60000) {
    const read = (async () => {
      for (;;) {
        const { value, done } = await this.lines.next();
        if (done) throw new Error(`the program ended without a "${prefix}" line; stderr: ${this.stderr}`);
        if (value.startsWith(prefix)) return value.slice(prefix.length);
      }
    })();
    return within(read, timeoutMs, () => `no "${prefix}" line within ${timeoutMs} ms; stderr: ${this.stderr}`);
  }

  async exit(timeoutMs = 15000) {
    return within(this.exited, timeoutMs, () => `the program did not end within ${timeoutMs} ms`);
  }

  kill() {
    if (this.running) this.child.kill("SIGKILL");
  }

  // Ends the program and the processes it started (WebKit's web and network processes),
  // so that none of them is left on the display for the next test.
  async killAll() {
    const children = this.running ? descendants(this.child.pid) : [];
    this.kill();
    for (const pid of children) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // gone already
      }
    }
    await this.exited;
  }
}

// The process ids below `pid` (WebKit's web and network processes).
export function descendants(pid) {
  const children = [];
  let stat;
  for (const entry of readdirSafe("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    if (Number(fields[1]) === pid) children.push(Number(entry));
  }
  return children.flatMap((child) => [child, ...descendants(child)]);
}

// The short name of a process (its comm), or "" once it is gone.
export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// A process counts as gone when it is absent or a zombie: the container's first process
// does not reap orphans.
export function gone(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

function readdirSafe(path) {
  try {
    return readdirSync(path);
  } catch {
    return [];
  }
}
