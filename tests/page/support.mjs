// Shared bench for the page tests: the bridge harness as the native side, Chromium as
// the web view, and the binding between them behaving as the real window hosts do.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import {
  mkdtempSync, mkdirSync, rmSync, existsSync, writeFileSync, copyFileSync, chmodSync, readdirSync, readlinkSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const bridgePath = resolve(here, process.env.KELVA_BRIDGE || '../../build/kelvadrome-bridge');
export const artifacts = resolve(here, process.env.KELVA_ARTIFACTS || '../../build/artifacts');

// The default state as the native side creates it, as a starting point for seeds.
export const defaultState = () => ({
  SettingsBuild: '',
  Active: 'Personal',
  Profiles: [{ Name: 'Personal', Preset: 'Default', Custom: {} }],
  Games: [],
  History: [],
  Pending: null,
});

// One bridge harness with its own data folder. Lines are answered in order, so the
// pending replies form a queue.
export class Harness {
  // `prepare` runs after the folders exist and before the harness starts.
  static async start({ prepare } = {}) {
    const h = new Harness();
    await h.#start(prepare);
    return h;
  }

  async #start(prepare) {
    this.root = mkdtempSync(join(tmpdir(), 'kelva-page-'));
    this.local = join(this.root, 'local');
    this.data = join(this.local, 'Kelvadrome');
    mkdirSync(this.local);
    for (const d of ['xdg-data', 'xdg-config', 'xdg-dirs']) mkdirSync(join(this.root, d));
    this.env = {
      ...process.env,
      LOCALAPPDATA: this.local,
      // Keep the desktop's handler lookup inside the test folder.
      XDG_DATA_HOME: join(this.root, 'xdg-data'),
      XDG_CONFIG_HOME: join(this.root, 'xdg-config'),
      XDG_DATA_DIRS: join(this.root, 'xdg-dirs'),
    };
    if (prepare) await prepare(this);
    this.proc = spawn(bridgePath, [], { env: this.env, stdio: ['pipe', 'pipe', 'pipe'] });
    this.stderr = '';
    this.proc.stderr.on('data', (d) => { this.stderr += d; });
    this.waiting = [];
    const lines = createInterface({ input: this.proc.stdout });
    const first = new Promise((res, rej) => {
      this.waiting.push({ res, rej });
      this.proc.once('error', rej);
    });
    lines.on('line', (line) => {
      const w = this.waiting.shift();
      if (w) w.res(JSON.parse(line));
    });
    this.proc.once('exit', (code) => {
      for (const w of this.waiting.splice(0)) w.rej(new Error(`bridge harness ended (${code}): ${this.stderr}`));
    });
    const hello = await first;
    this.token = hello.token;
    this.document = hello.document;
  }

  // Sends the two arguments of one native call; answers {ok} or {error}.
  send(token, request) {
    return new Promise((res, rej) => {
      this.waiting.push({ res, rej });
      this.proc.stdin.write(JSON.stringify([token, request]) + '\n');
    });
  }

  // A call made by the test itself, with the right token; resolves with the parsed
  // reply and throws the native text.
  async call(request) {
    const reply = await this.send(this.token, request);
    if ('error' in reply) throw new Error(reply.error);
    return JSON.parse(reply.ok);
  }

  writeData(name, text) {
    mkdirSync(this.data, { recursive: true });
    writeFileSync(join(this.data, name), text);
  }

  async stop() {
    stopProcessesUnder(this.root);
    if (this.proc.exitCode === null) {
      const ended = new Promise((res) => this.proc.once('exit', res));
      this.proc.stdin.end();
      const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(timer);
    }
    rmSync(this.root, { recursive: true, force: true });
  }
}

// Ends the processes whose program lies in the given folder: the fake Player that a
// launch started.
export function stopProcessesUnder(root) {
  for (const pid of readdirSync('/proc').filter((n) => /^[0-9]+$/.test(n))) {
    let exe = '';
    try { exe = readlinkSync(`/proc/${pid}/exe`); } catch { continue; }
    if (exe.startsWith(root + '/')) {
      try { process.kill(Number(pid), 'SIGKILL'); } catch { /* already gone */ }
    }
  }
}

// A Player installation as a user has it: a version folder under the local base folder
// with the Player's executable, and a handler registered for roblox: links that starts
// it. The executable is a copy of the shell, so the process carries the Player's image
// name while it idles. `settings` is written as the Player's settings file.
export const fakeBuild = 'version-0a1b2c3d4e5f6789';
export function installPlayer(h, { settings } = {}) {
  const dir = join(h.local, 'Roblox', 'Versions', fakeBuild);
  mkdirSync(dir, { recursive: true });
  const exe = join(dir, 'RobloxPlayerBeta.exe');
  copyFileSync('/bin/dash', exe);
  chmodSync(exe, 0o755);
  const apps = join(h.root, 'xdg-data', 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(join(apps, 'kelva-roblox.desktop'), [
    '[Desktop Entry]',
    'Type=Application',
    'Name=Roblox Player',
    `Exec="${exe}" -c "while :; do sleep 1; done" player %u`,
    'MimeType=x-scheme-handler/roblox;',
    'NoDisplay=true',
    '',
  ].join('\n'));
  writeFileSync(join(h.root, 'xdg-config', 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/roblox=kelva-roblox.desktop\n');
  if (settings !== undefined) {
    mkdirSync(join(dir, 'ClientSettings'));
    writeFileSync(join(dir, 'ClientSettings', 'ClientAppSettings.json'), settings);
  }
  return { dir, exe };
}

// Why a test cannot run yet, or null when the native side offers what it needs.
export async function missing(need = ['refresh']) {
  if (!existsSync(bridgePath)) return `bridge harness not built at ${bridgePath}`;
  const h = await Harness.start();
  try {
    for (const action of need) {
      const reply = await h.send(h.token, { Action: action });
      if (reply.error === 'Unknown operation.') return `the native side does not handle "${action}" yet`;
    }
    return null;
  } finally {
    await h.stop();
  }
}

export const chromiumArgs = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

// One browser per test file, with a new empty profile folder.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'kelva-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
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

// The hosts resolve with the reply text as a string and reject with the error's text
// as a plain string; `native` exists before the document's script runs.
const binding = `
  window.native = (token, request) => window.__kelvaNative(token, request).then((r) =>
    Object.prototype.hasOwnProperty.call(r, 'ok') ? r.ok : Promise.reject(r.error));
`;

// Opens the harness's document in a new page of the browser, bound to that harness.
// `seed` runs against the harness before the document loads.
export async function openPage(browser, t, { prepare, seed, viewport } = {}) {
  const harness = await Harness.start({ prepare });
  t.after(() => harness.stop());
  if (seed) await seed(harness);
  const page = await browser.context.newPage();
  t.after(() => page.close());
  if (viewport) await page.setViewportSize(viewport);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.exposeFunction('__kelvaNative', (token, request) => harness.send(token, request));
  await page.addInitScript(binding);
  await page.evaluate(binding);
  await page.setContent(harness.document);
  return { page, harness, errors };
}

// Texts as the user reads them.
export const text = (page, selector) => page.locator(selector).first().textContent();
export const notice = (page) => page.locator('#notice');
export const errorLine = (page) => page.locator('#modal #error');
export const content = (page) => page.locator('#content');

// Waits until the page has drawn its first view.
export async function ready(page) {
  await page.waitForFunction(() => document.getElementById('page').textContent !== '' ||
    document.getElementById('content').textContent !== '');
}

// Clicks the button with the given label inside the given scope.
export const press = (scope, label) => scope.getByRole('button', { name: label, exact: true }).click();

// Fills the open dialog's fields by id and submits it.
export async function submitDialog(page, fields, verb) {
  const modal = page.locator('#modal');
  for (const [id, value] of Object.entries(fields)) {
    const field = modal.locator(`#${id}`);
    if (await field.evaluate((el) => el.tagName === 'SELECT')) await field.selectOption(value);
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

// Why the fake installation cannot be used yet, or null when the native side detects
// it and handles launches.
export async function playerMissing() {
  const base = await missing(['refresh']);
  if (base) return base;
  const h = await Harness.start({ prepare: (x) => installPlayer(x) });
  try {
    const status = await h.call({ Action: 'refresh' });
    if (status.Player.Build !== fakeBuild) return 'the native side does not detect a Player installation yet';
    // A place that is no favorite: refused by a native side that launches, before anything starts.
    const reply = await h.send(h.token, { Action: 'launch', Game: '1' });
    if (reply.error === 'Unknown operation.') return 'the native side does not handle "launch" yet';
    return null;
  } finally {
    await h.stop();
  }
}
