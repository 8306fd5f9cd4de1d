// Bundles editor.mjs and the packages it imports into one script that defines the global
// `textEditor`, and writes the licence notice of every package that went into it.
//
//     node bundle.mjs <script out> <notices out>
//
// The same packages always give the same bytes. The script stays ASCII (other characters
// as escapes), so it embeds cleanly in the page.
import { build } from "esbuild";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [script, notices] = process.argv.slice(2);
if (!script || !notices) {
  console.error("usage: node bundle.mjs <script out> <notices out>");
  process.exit(2);
}

const result = await build({
  entryPoints: [join(here, "editor.mjs")],
  bundle: true,
  minify: true,
  format: "iife",
  globalName: "textEditor",
  charset: "ascii",
  legalComments: "none",
  logLevel: "warning",
  metafile: true,
  outfile: script,
});

// The packages whose code is in the bundle, by the folder each input file lies in; files
// that left nothing in it after unused code was dropped do not count.
const packages = new Set();
const [output] = Object.values(result.metafile.outputs);
for (const [input, { bytesInOutput }] of Object.entries(output.inputs)) {
  const found = input.match(/^(.*node_modules\/(?:@[^/]+\/)?[^/]+)\//);
  if (found && bytesInOutput > 0) packages.add(found[1]);
}

const sections = [...packages].sort().map((folder) => {
  const { name, version, license } = JSON.parse(readFileSync(join(folder, "package.json"), "utf8"));
  const file = readdirSync(folder).find((f) => /^licen[cs]e/i.test(f));
  if (!file) throw new Error(`${name} ships no licence file`);
  const text = readFileSync(join(folder, file), "utf8").trim();
  return `${name} ${version} (${license})\n${"-".repeat(40)}\n\n${text}\n`;
});
writeFileSync(
  notices,
  "The flag inspector's text area is built from these packages, bundled into the program.\n\n" + sections.join("\n\n"),
);
