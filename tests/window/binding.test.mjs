// The page side of the binding glue (host/binding.js) in Node's JavaScript engine, with a
// recording transport in place of the window host's: the messages a call posts, and the
// settling of its promise by the scripts the native side sends (tests/unit/binding_test.cpp
// checks that the native side writes exactly these scripts).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import vm from "node:vm";

const template = readFileSync(process.env.KELVA_BINDING_JS, "utf8");

// A fresh page: a window with the glue run for each name, as the hosts run it.
function page(names = ["native"], post) {
  const posted = [];
  const context = vm.createContext({ posted, transport: post ?? ((message) => posted.push(message)) });
  vm.runInContext("var window = globalThis;", context);
  for (const name of names) {
    const script = template.replace(/__NAME__|__POST__/g, (placeholder) =>
      placeholder === "__NAME__" ? JSON.stringify(name) : "transport",
    );
    vm.runInContext(script, context);
  }
  const run = (code) => vm.runInContext(code, context);
  return { posted, run, window: context };
}

async function outcome(promise) {
  try {
    return { resolved: await promise };
  } catch (reason) {
    return { rejected: reason };
  }
}

test("a call posts its id, name and arguments as JSON and returns a promise", () => {
  const { posted, window } = page();
  const promise = window.native("token", { Action: "load", Text: 'a "b"\n' });
  assert.equal(typeof promise.then, "function");
  assert.deepEqual(posted, ['{"id":1,"name":"native","args":["token",{"Action":"load","Text":"a \\"b\\"\\n"}]}']);
  window.native();
  window.native(undefined, 1.5, null);
  assert.equal(posted[1], '{"id":2,"name":"native","args":[]}');
  assert.equal(posted[2], '{"id":3,"name":"native","args":[null,1.5,null]}');
});

test("the native side's scripts resolve with the reply text and reject with the error text", async () => {
  const { run, window } = page();
  const good = window.native("t", {});
  const bad = window.native("x", {});
  run('window.__kelva_settle(2,false,"Invalid document.");');
  run('window.__kelva_settle(1,true,"{\\"Active\\":\\"Default\\"}");');
  assert.deepEqual(await outcome(good), { resolved: '{"Active":"Default"}' });
  assert.deepEqual(await outcome(bad), { rejected: "Invalid document." });
});

test("settled texts keep quotes, newlines, U+2028 and </script> exactly", async () => {
  const { run, window } = page();
  const calls = [window.native(), window.native()];
  run('window.__kelva_settle(1,true,"\\u003c/script\\u003e\\u2028\\n\\"\\\\\\ud83d\\ude00");');
  run('window.__kelva_settle(2,false,"First \\"one\\".\\nSecond one.");');
  assert.deepEqual(await outcome(calls[0]), { resolved: '</script>\u2028\n"\\\u{1F600}' });
  assert.deepEqual(await outcome(calls[1]), { rejected: 'First "one".\nSecond one.' });
});

test("a promise settles once; unknown ids are ignored", async () => {
  const { run, window } = page();
  const call = window.native();
  run('window.__kelva_settle(7,true,"nobody");');
  run('window.__kelva_settle(1,true,"first");');
  run('window.__kelva_settle(1,false,"second");');
  assert.deepEqual(await outcome(call), { resolved: "first" });
});

test("several bound names share one sequence of ids and one table", async () => {
  const { posted, run, window } = page(["native", "report"]);
  const a = window.native(1);
  const b = window.report(2);
  assert.deepEqual(posted, ['{"id":1,"name":"native","args":[1]}', '{"id":2,"name":"report","args":[2]}']);
  run('window.__kelva_settle(2,true,"b");');
  run('window.__kelva_settle(1,true,"a");');
  assert.deepEqual([await a, await b], ["a", "b"]);
});

test("arguments that JSON cannot write, or a failing transport, reject with a text", async () => {
  const { posted, window } = page();
  const cyclic = {};
  cyclic.self = cyclic;
  const refused = await outcome(window.native(cyclic));
  assert.equal(typeof refused.rejected, "string");
  assert.deepEqual(posted, []);

  const broken = page(["native"], () => {
    throw new Error("gone");
  });
  assert.deepEqual(await outcome(broken.window.native()), { rejected: "gone" });
});

test("the page cannot replace the bound function or the settling function", () => {
  const { run, window } = page();
  const native = window.native;
  run('"use strict"; try { window.native = null; } catch (e) {} try { window.__kelva_settle = null; } catch (e) {}');
  assert.equal(window.native, native);
  assert.equal(typeof window.__kelva_settle, "function");
});
