// Shared bench for the page tests: the bridge harness as the native side, Chromium as
// the web view, and the binding between them behaving as the real window hosts do.
import {
  mkdtempSync,
  mkdirSync,
  rmSync,
  existsSync,
  writeFileSync,
  readFileSync,
  copyFileSync,
  chmodSync,
  readdirSync,
  readlinkSync,
} from "node:fs";
import { execFileSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { BridgeProcess, defaultState } from "../support/bridge_client.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const bridgePath = resolve(here, process.env.KELVA_BRIDGE || "../../build/app/kelvadrome-bridge");
// The same harness linked with the test catalog, whose one build has verified options
// and presets that resolve.
export const testCatalogBridgePath = resolve(
  here,
  process.env.KELVA_BRIDGE_TESTCATALOG || "../../build/tests/kelvadrome-bridge-testcatalog",
);
export const artifacts = resolve(here, process.env.KELVA_ARTIFACTS || "../../build/artifacts");

// The default state as the native side creates it, as a starting point for seeds.
export { defaultState };

// One bridge harness with its own data folder. Lines are answered in order, so the
// pending replies form a queue.
export class Harness {
  // `prepare` runs after the folders exist and before the harness starts; `bridge` is
  // the harness program.
  static async start({ prepare, bridge = bridgePath } = {}) {
    const h = new Harness();
    await h.#start(prepare, bridge);
    return h;
  }

  async #start(prepare, bridge) {
    this.root = mkdtempSync(join(tmpdir(), "kelva-page-"));
    this.local = join(this.root, "local");
    this.data = join(this.local, "Kelvadrome");
    mkdirSync(this.local);
    for (const d of ["xdg-data", "xdg-config", "xdg-dirs"]) mkdirSync(join(this.root, d));
    this.tools = join(this.root, "tools");
    mkdirSync(this.tools);
    this.env = {
      ...process.env,
      LOCALAPPDATA: this.local,
      // Keep the desktop's handler lookup inside the test folder.
      XDG_DATA_HOME: join(this.root, "xdg-data"),
      XDG_CONFIG_HOME: join(this.root, "xdg-config"),
      XDG_DATA_DIRS: join(this.root, "xdg-dirs"),
      XDG_CONFIG_DIRS: join(this.root, "xdg-dirs"),
      // Only the test's own tools are found, so PresentMon is there when a test puts it.
      PATH: `${this.tools}:/usr/bin:/bin`,
    };
    this.handlers = { https: addressLogger(this) };
    writeDefaults(this);
    if (prepare) await prepare(this);
    this.bridge = new BridgeProcess([bridge], this.env);
    const hello = JSON.parse(await this.bridge.nextLine());
    this.token = hello.token;
    this.document = hello.document;
  }

  // Sends the two arguments of one native call; answers {ok} or {error}. It returns once
  // the page has received every answer to the page that came before this one, so a test
  // that sees a change in the harness finds the page told of it too.
  async send(token, request) {
    const answer = await this.exchange(JSON.stringify([token, request]));
    await new Promise(setImmediate); // the page's answers that came first set out meanwhile
    await Promise.all(this.#delivering);
    return JSON.parse(answer);
  }

  // Notes an answer on its way into the page until the page has received it.
  #delivering = new Set();
  delivering(received) {
    const entry = received.catch(() => {});
    this.#delivering.add(entry);
    entry.then(() => this.#delivering.delete(entry));
    return received;
  }

  // Writes one line, or the line a promise gives, and answers the harness's answer line,
  // as text, or as bytes when `bytes` is set. Lines are written in the order they are
  // handed over, so a call the page made first reaches the harness first, even while its
  // line is still on its way from the page.
  #written = Promise.resolve();
  exchange(line, { bytes = false } = {}) {
    const text = Promise.resolve(line);
    text.catch(() => {}); // its failure is the answer's, reported when the line's turn comes
    const sent = this.#written.then(() => text).then((t) => ({ answer: this.bridge.send(t, { bytes }) }));
    this.#written = sent.catch(() => {});
    return sent.then(({ answer }) => answer);
  }

  // A call made by the test itself, with the right token; resolves with the parsed
  // reply and throws the native text.
  async call(request) {
    const reply = await this.send(this.token, request);
    if ("error" in reply) throw new Error(reply.error);
    return JSON.parse(reply.ok);
  }

  // The addresses the system was asked to open, in order.
  opened() {
    const log = join(this.root, "opened.log");
    return existsSync(log) ? readFileSync(log, "utf8").split("\n").filter(Boolean) : [];
  }

  writeData(name, text) {
    mkdirSync(this.data, { recursive: true });
    writeFileSync(join(this.data, name), text);
  }

  async stop() {
    stopProcessesUnder(this.root);
    await this.bridge.stop();
    rmSync(this.root, { recursive: true, force: true });
  }
}

// Ends the processes whose program lies in the given folder: the fake Player that a
// launch started, and the fake PresentMon, a script whose command line names it.
export function stopProcessesUnder(root) {
  for (const pid of readdirSync("/proc").filter((n) => /^[0-9]+$/.test(n))) {
    let exe = "";
    let commandLine = [];
    try {
      exe = readlinkSync(`/proc/${pid}/exe`);
      commandLine = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0");
    } catch {
      continue;
    }
    if ([exe, ...commandLine].some((path) => path.startsWith(root + "/"))) {
      try {
        process.kill(Number(pid), "SIGKILL");
      } catch {
        /* already gone */
      }
    }
  }
}

// The desktop's default handlers of the test's world, one desktop entry per scheme.
function writeDefaults(h) {
  const lines = Object.entries(h.handlers).map(([scheme, entry]) => `x-scheme-handler/${scheme}=${entry}`);
  writeFileSync(join(h.root, "xdg-config", "mimeapps.list"), `[Default Applications]\n${lines.join("\n")}\n`);
}

function writeDesktopEntry(h, name, exec, scheme) {
  const apps = join(h.root, "xdg-data", "applications");
  mkdirSync(apps, { recursive: true });
  writeFileSync(
    join(apps, name),
    [
      "[Desktop Entry]",
      "Type=Application",
      `Name=${name}`,
      `Exec=${exec}`,
      `MimeType=x-scheme-handler/${scheme};`,
      "NoDisplay=true",
      "",
    ].join("\n"),
  );
  return name;
}

// Web addresses reach a handler that logs them, never a browser.
function addressLogger(h) {
  const logger = join(h.root, "open-address.sh");
  writeFileSync(logger, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${join(h.root, "opened.log")}'\n`);
  chmodSync(logger, 0o755);
  return writeDesktopEntry(h, "kelva-address-logger.desktop", `"${logger}" %u`, "https");
}

// A Player installation as a user has it: a version folder under the local base folder
// with the Player's executable, and a handler registered for roblox: links that starts
// it. The executable is a copy of the shell, so the process carries the Player's image
// name while it idles. `settings` is written as the Player's settings file.
export const fakeBuild = "version-0a1b2c3d4e5f6789";

// The script that keeps a fake Player idle: it waits to open a pipe that nobody writes.
// It must start no process of its own, which a loop of `sleep` does every second: between
// fork and exec that child carries the Player's image name too, and two Players end the
// launch being followed.
export function idleScript(folder) {
  const pipe = join(folder, "idle");
  if (!existsSync(pipe)) execFileSync("mkfifo", [pipe]);
  return `read line < ${pipe}`;
}
// The one build that the test catalog knows.
export const catalogBuild = "version-7e57ca7a1060";
export function installPlayer(h, { settings, build = fakeBuild } = {}) {
  const dir = join(h.local, "Roblox", "Versions", build);
  mkdirSync(dir, { recursive: true });
  const exe = join(dir, "RobloxPlayerBeta.exe");
  copyFileSync("/bin/dash", exe);
  chmodSync(exe, 0o755);
  h.handlers.roblox = writeDesktopEntry(
    h,
    "kelva-roblox.desktop",
    `"${exe}" -c "${idleScript(dir)}" player %u`,
    "roblox",
  );
  writeDefaults(h);
  if (settings !== undefined) {
    mkdirSync(join(dir, "ClientSettings"));
    writeFileSync(join(dir, "ClientSettings", "ClientAppSettings.json"), settings);
  }
  return { dir, exe };
}

// A PresentMon on the test's path that holds back, as the real one does during its start
// delay, until the test calls `release`; then it writes a minute of frames of the process
// it was given, in PresentMon's own 1.x form: 5,990 frames of 10 ms and 10 of 100 ms (60.9 s, 98.5 FPS, 1% lows 40 FPS).
// `hold` makes the next capture wait again. It gives up when the test's folder is gone.
export function installPresentMon(h) {
  const released = join(h.root, "presentmon-released");
  const tool = join(h.tools, "PresentMon.exe");
  writeFileSync(
    tool,
    `#!/bin/sh
pid=$2
for out; do :; done
while [ ! -e '${released}' ]; do
  [ -d '${h.tools}' ] || exit 1
  sleep 0.1
done
awk -v pid="$pid" 'BEGIN {
  printf "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,Dropped,TimeInSeconds,msInPresentAPI,msBetweenPresents,AllowsTearing,PresentMode,msUntilRenderComplete,msUntilDisplayed,msBetweenDisplayChange,msUntilRenderStart,msGPUActive\\r\\n"
  for (i = 0; i < 6000; i++) {
    ms = i % 600 ? 10 : 100; t += ms / 1000
    printf "RobloxPlayerBeta.exe,%s,0x000001F2A8C40000,DXGI,1,0,0,%.14f,0.21870000000000,%.14f,0,Hardware: Independent Flip,%.14f,%.14f,%.14f,0.04120000000000,%.14f\\r\\n", pid, t, ms, ms * 0.6, ms * 1.5, ms, ms * 0.4
  }
}' > "$out"
`,
  );
  chmodSync(tool, 0o755);
  return {
    release: () => writeFileSync(released, ""),
    hold: () => rmSync(released, { force: true }),
  };
}

// Checks that the native side offers what the tests need, and throws, failing the test
// file, when it does not: a harness that was not built or an action it does not answer is
// a fault, never a reason to skip. Returns null, which skips nothing.
export async function missing(need = ["refresh"]) {
  for (const harness of [bridgePath, testCatalogBridgePath]) {
    if (!existsSync(harness)) throw new Error(`bridge harness not built at ${harness}`);
  }
  const h = await Harness.start();
  try {
    for (const action of need) {
      const reply = await h.send(h.token, { Action: action });
      if (reply.error === "Unknown operation.") throw new Error(`the native side does not handle "${action}"`);
    }
    return null;
  } finally {
    await h.stop();
  }
}

export const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];

// One browser per test file, with a new empty profile folder.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), "kelva-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: chromiumArgs,
    viewport: { width: 1150, height: 790 },
  });
  return {
    context,
    async close() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The page side of the test's binding. As with the hosts, `native` exists before the
// document's script runs and resolves with the reply text as a string or rejects with the
// error's text as a plain string. The DevTools protocol carries a megabyte in tens of
// milliseconds, where the hosts hand messages over in memory, so the texts travel beside
// it: the page puts the harness's input line into a Blob and posts only the call's number
// and the line's size through a binding, and the test reads the Blob, or, for a line of a
// quarter of a megabyte or more, the file the browser saves when the page downloads it;
// the harness's answer line comes back as a file, given to a file input of the binding's
// own, that the page reads. Replies settle in the order they come.
const binding = `(() => {
  if (Object.prototype.hasOwnProperty.call(window, "__kelva_inbox")) return;
  const post = (message) => window.__kelvaPost(message);
  const has = (o, name) => Object.prototype.hasOwnProperty.call(o, name);
  const outbox = new Map();
  const pending = new Map();
  let lastId = 0;
  let settled = Promise.resolve();
  // A long line leaves as a download instead: the browser writes its bytes to a file
  // without the protocol carrying them. The link lives until the call's answer comes.
  const longLine = 1 << 18;
  const links = new Map();
  // The request line's UTF-8 bytes: this browser's own encoder takes tens of milliseconds
  // a megabyte, several times what this loop takes. The line is a JSON text, whose
  // surrogates come in pairs: JSON.stringify escapes a lone one.
  const utf8 = (text) => {
    const bytes = new Uint8Array(text.length * 3);
    let n = 0;
    for (let i = 0; i < text.length; i++) {
      let c = text.charCodeAt(i);
      if (c < 0x80) {
        bytes[n++] = c;
      } else if (c < 0x800) {
        bytes[n++] = 0xc0 | (c >> 6);
        bytes[n++] = 0x80 | (c & 63);
      } else if (c >= 0xd800 && c < 0xdc00) {
        c = 0x10000 + ((c - 0xd800) << 10) + (text.charCodeAt(++i) - 0xdc00);
        bytes[n++] = 0xf0 | (c >> 18);
        bytes[n++] = 0x80 | ((c >> 12) & 63);
        bytes[n++] = 0x80 | ((c >> 6) & 63);
        bytes[n++] = 0x80 | (c & 63);
      } else {
        bytes[n++] = 0xe0 | (c >> 12);
        bytes[n++] = 0x80 | ((c >> 6) & 63);
        bytes[n++] = 0x80 | (c & 63);
      }
    }
    return bytes.subarray(0, n);
  };
  const inbox = document.createElement("input");
  inbox.type = "file";
  const received = new Map();
  inbox.addEventListener("change", () => {
    const file = inbox.files[0];
    const entry = pending.get(file.name);
    pending.delete(file.name);
    if (links.has(file.name)) URL.revokeObjectURL(links.get(file.name));
    links.delete(file.name);
    const read = file.text().then((line) => JSON.parse(line));
    settled = settled.then(() => read).then(
      (answer) => {
        if (has(answer, "ok")) entry.resolve(answer.ok);
        else if (has(answer, "error")) entry.reject(answer.error);
        else entry.reject(new Error(answer.fault));
      },
      (e) => entry.reject(e),
    );
    // A reply counts as received once the page's own reactions to it have run.
    received.set(file.name, settled.then(() => new Promise((done) => setTimeout(done))));
  });
  Object.defineProperty(window, "__kelva_inbox", { value: inbox });
  Object.defineProperty(window, "__kelva_received", {
    value: (id) => {
      const done = received.get(id);
      received.delete(id);
      return done;
    },
  });
  Object.defineProperty(window, "__kelva_request", {
    value: (id) => {
      const line = outbox.get(id);
      outbox.delete(id);
      return line;
    },
  });
  window.native = (token, request) =>
    new Promise((resolve, reject) => {
      let line;
      try {
        line = new Blob([utf8(JSON.stringify([token, request]))]);
      } catch (e) {
        reject(String(e && e.message ? e.message : e));
        return;
      }
      const id = String(++lastId);
      pending.set(id, { resolve, reject });
      if (line.size < longLine) {
        outbox.set(id, line);
        post(id + " " + line.size);
        return;
      }
      const link = document.createElement("a");
      link.download = id;
      link.href = URL.createObjectURL(line);
      links.set(id, link.href);
      link.click();
      post(id + " " + line.size + " downloaded");
    });
})();
`;

// Serves the page's native calls from the harness, through a DevTools session of the page's
// own. Each answer line is written to a file named by the call's number.
async function bind(browser, page, harness, intercept) {
  const session = await browser.context.newCDPSession(page);
  const answers = mkdtempSync(join(harness.root, "answers-"));

  // The bytes of the Blob that holds a call's request line, read in parts at once, which
  // the browser and this process then handle side by side.
  const part = 1 << 18;
  const take = async (id, size) => {
    const { result } = await session.send("Runtime.evaluate", { expression: `window.__kelva_request("${id}")` });
    const { uuid } = await session.send("IO.resolveBlob", { objectId: result.objectId });
    const handle = `blob:${uuid}`;
    const reads = [];
    for (let offset = 0; offset < size; offset += part)
      reads.push(session.send("IO.read", { handle, offset, size: part }));
    const parts = (await Promise.all(reads)).map((r) => Buffer.from(r.data, r.base64Encoded ? "base64" : "utf8"));
    await Promise.all([
      session.send("IO.close", { handle }),
      session.send("Runtime.releaseObject", { objectId: result.objectId }),
    ]);
    return Buffer.concat(parts);
  };

  // The page's file input, looked up again when a new document has one of its own.
  let inbox = null;
  const give = async (file) => {
    inbox ??= session.send("Runtime.evaluate", { expression: "window.__kelva_inbox" }).then((r) => r.result.objectId);
    await session.send("DOM.setFileInputFiles", { files: [file], objectId: await inbox });
  };
  const deliver = async (id, line) => {
    const file = join(answers, id);
    writeFileSync(file, line);
    try {
      await give(file);
    } catch {
      inbox = null;
      await give(file);
    }
    await session.send("Runtime.evaluate", { expression: `window.__kelva_received("${id}")`, awaitPromise: true });
  };

  const answer = async (line) => {
    const reply = await harness.exchange(line, { bytes: true });
    if (!intercept) return reply;
    const [, request] = JSON.parse((await line).toString());
    return JSON.stringify(await intercept(request, JSON.parse(reply.toString())));
  };
  // The downloads of long lines, by call number, whichever of the download and the call's
  // message comes first.
  const downloads = new Map();
  const downloadOf = (id) => {
    if (!downloads.has(id)) {
      let settle;
      downloads.set(id, { arrived: new Promise((resolve) => (settle = resolve)), settle });
    }
    return downloads.get(id);
  };
  // The browser may add an extension to the name the page gave.
  page.on("download", (download) => downloadOf(download.suggestedFilename().split(".")[0]).settle(download));
  const takeDownload = async (id) => {
    const download = await downloadOf(id).arrived;
    downloads.delete(id);
    const bytes = readFileSync(await download.path());
    // Deleting takes a round trip of its own, which the call need not wait for.
    download.delete().catch(() => {});
    return bytes;
  };

  session.on("Runtime.bindingCalled", async ({ name, payload }) => {
    if (name !== "__kelvaPost") return;
    const [id, size, downloaded] = payload.split(" ");
    let line;
    try {
      // The call takes its place among the harness's lines now, as the hosts' calls do.
      line = await answer(downloaded ? takeDownload(id) : take(id, Number(size)));
    } catch (e) {
      line = JSON.stringify({ fault: String(e && e.message ? e.message : e) });
    }
    try {
      await harness.delivering(deliver(id, line));
    } catch (e) {
      // Nothing is left to answer once the page or the harness has gone.
      if (!page.isClosed() && !harness.bridge.ended) throw e;
    }
  });
  // Only with the runtime domain on does the binding reach every new document as well.
  await session.send("Runtime.enable");
  await session.send("Runtime.addBinding", { name: "__kelvaPost" });
  await page.addInitScript(binding);
  await page.evaluate(binding);
}

// Opens the harness's document in a new page of the browser, bound to that harness.
// `seed` runs against the harness before the document loads; `intercept`, when given,
// sees each request with the harness's answer and returns the answer the page gets.
export async function openPage(browser, t, { prepare, seed, viewport, bridge, intercept } = {}) {
  const harness = await Harness.start({ prepare, bridge });
  t.after(() => harness.stop());
  if (seed) await seed(harness);
  const page = await browser.context.newPage();
  t.after(() => page.close());
  if (viewport) await page.setViewportSize(viewport);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await bind(browser, page, harness, intercept);
  await page.setContent(harness.document);
  return { page, harness, errors };
}

// Opens the harness's document as openPage does and goes to the flag inspector.
export async function openInspector(browser, t, options = {}) {
  const opened = await openPage(browser, t, options);
  await ready(opened.page);
  await goTo(opened.page, "FastFlags");
  return opened;
}

// Keeps a picture of the page, whether or not the test's checks hold.
export async function screenshot(page, name) {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
}

// Texts as the user reads them.
export const text = (page, selector) => page.locator(selector).first().textContent();
export const notice = (page) => page.locator("#notice");
export const errorLine = (page) => page.locator("#modal #error");
export const content = (page) => page.locator("#content");

// Waits until the page has drawn its first view.
export async function ready(page) {
  await page.waitForFunction(
    () => document.getElementById("page").textContent !== "" || document.getElementById("content").textContent !== "",
  );
}

// Clicks the button with the given label inside the given scope.
export const press = (scope, label) => scope.getByRole("button", { name: label, exact: true }).click();

// Fills the open dialog's fields by id and submits it.
export async function submitDialog(page, fields, verb) {
  const modal = page.locator("#modal");
  for (const [id, value] of Object.entries(fields)) {
    const field = modal.locator(`#${id}`);
    if (await field.evaluate((el) => el.tagName === "SELECT")) await field.selectOption(value);
    else await field.fill(value);
  }
  await modal.locator('button[type="submit"]', { hasText: verb }).click();
}

// Retries an assertion until it holds, for what the page draws after a reply.
export async function eventually(check, timeout = 5000) {
  const end = Date.now() + timeout;
  for (;;) {
    try {
      return await check();
    } catch (e) {
      if (Date.now() > end) throw e;
      await new Promise((r) => setTimeout(r, 50));
    }
  }
}

// Checks, as `missing` does, that the native side detects the fake installation and
// handles launches; throws when it does not.
export async function playerMissing() {
  await missing(["refresh"]);
  const h = await Harness.start({ prepare: (x) => installPlayer(x) });
  try {
    const status = await h.call({ Action: "refresh" });
    if (status.Player.Build !== fakeBuild) throw new Error("the native side does not detect the Player installation");
    // A place that is no favorite: refused by a native side that launches, before anything starts.
    const reply = await h.send(h.token, { Action: "launch", Game: "1" });
    if (reply.error === "Unknown operation.") throw new Error('the native side does not handle "launch"');
    return null;
  } finally {
    await h.stop();
  }
}

// Opens one of the seven pages from the navigation and waits until the page has finished
// arriving: its title shown and holding the keyboard focus. The title alone can be there
// before the page's refresh returns (the page it leaves may have the same title), and a
// control focused meanwhile would lose its focus to the title.
const navigation = {
  Home: [0, "Home"],
  Profiles: [1, "Profiles"],
  Graphics: [2, "Graphics"],
  FastFlags: [3, "Flag inspector"],
  Performance: [4, "Performance"],
  Player: [5, "Roblox Player"],
  Diagnostics: [6, "Diagnostics"],
};
// The keys of the seven pages, in navigation order.
export const pageKeys = Object.keys(navigation);

export async function goTo(page, key) {
  const [index, title] = navigation[key];
  await page.locator(`#nav [data-action="nav"][data-id="${index}"]`).click();
  await eventually(async () => {
    if ((await page.locator("#page").textContent()) !== title) throw new Error(`the ${title} page did not open`);
    const arrived = await page.evaluate(() => document.activeElement === document.getElementById("page"));
    if (!arrived) throw new Error(`the ${title} page did not finish opening`);
  });
}

// Replaces the whole text of the inspector's text area as the user's Ctrl+A and a paste
// would: typing a megabyte of lines key by key would take minutes.
export async function paste(locator, text) {
  await locator.evaluate((el, value) => {
    el.focus();
    el.setSelectionRange(0, el.value.length);
    const clipboardData = new DataTransfer();
    clipboardData.setData("text/plain", value);
    el.dispatchEvent(new ClipboardEvent("paste", { clipboardData, bubbles: true, cancelable: true }));
  }, text);
}

// The whole text of the inspector's text area, which draws only the lines in view.
export const rawText = (page) => page.locator("#raw").evaluate((el) => el.value);

// About 1 MiB: 25,000 entries of every kind a flag object holds, with the odd escape,
// array, object and repeated name, one entry a line (the same object as the bridge bench's).
export function flagObject() {
  const prefixes = ["FFlag", "DFInt", "FInt", "DFFlag", "FString", "FLog"];
  const words = ["Render", "Network", "Debug", "Task", "Graphics", "Physics", "Audio", "Ui"];
  const entries = [];
  for (let i = 0; i < 25000; i++) {
    const name = i % 997 === 500 ? i - 400 : i;
    let value;
    switch (i % 10) {
      case 0:
        value = String(i);
        break;
      case 1:
        value = i % 3 === 0 ? '"True"' : '"False"';
        break;
      case 2:
        value = `${i}.50`;
        break;
      case 3:
        value = "true";
        break;
      case 4:
        value = '"a \\"quoted\\" caf\\u00e9 value"';
        break;
      case 5:
        value = "-0";
        break;
      case 6:
        value = `${i}e-3`;
        break;
      case 7:
        value = i % 50 === 7 ? '[1, "x", null]' : "false";
        break;
      case 8:
        value = `"${"v".repeat(i % 23)}"`;
        break;
      default:
        value = i % 100 === 9 ? '{"b": 2, "a": null}' : "null";
        break;
    }
    entries.push(`  "${prefixes[name % 6]}${words[Math.floor(name / 7) % 8]}Setting${name}": ${value}`);
  }
  return `{\n${entries.join(",\n")}\n}\n`;
}
