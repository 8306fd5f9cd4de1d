// The page script of the window probe: it calls the bound functions in the real window,
// the way the product's page does, and reports how every promise settled through the
// probe's own `report` function. The probe program prints that report on one line.
(async function () {
  "use strict";
  const token = "__KEY__";
  const outcome = async (promise) => {
    try {
      const value = await promise;
      return { settled: "resolved", type: typeof value, value: value };
    } catch (reason) {
      return { settled: "rejected", type: typeof reason, value: reason };
    }
  };
  const texts = [
    "plain",
    "",
    'say "hi"',
    "back\\slash",
    "one\ntwo\r\tthree",
    "\u2028 and \u2029",
    // Written with "<\/" so that this inline script itself is not ended early.
    "<\/script><b>bold<\/b>",
    "caf\u00e9 \u{1F600} \u65e5\u672c",
    "\u0000\u001f\u007f",
    "${x} `y` 'z'",
  ];
  // Keys typed at the window reach the page: the web view has the keyboard focus.
  window.addEventListener("keydown", (event) => window.report(JSON.stringify({ key: event.key })));
  const results = {};
  results.native = typeof window.native;
  results.load = await outcome(window.native(token, { Action: "load" }));
  results.wrongToken = await outcome(window.native("0".repeat(64), { Action: "load" }));
  results.emptyToken = await outcome(window.native("", { Action: "refresh" }));
  results.unknown = await outcome(window.native(token, { Action: "Load" }));
  results.oneArgument = await outcome(window.native(token));
  // Several calls outstanding at once are served in order, each settling its own promise.
  const order = [];
  await Promise.all([1, 2, 3, 4, 5].map((n) => window.echo(n).then((reply) => order.push(reply))));
  results.order = order;
  results.echo = [];
  results.refuse = [];
  for (const text of texts) {
    const echoed = await outcome(window.echo(text));
    results.echo.push(
      echoed.settled === "resolved" && echoed.type === "string" && JSON.parse(echoed.value)[0] === text,
    );
    const refused = await outcome(window.refuse(text));
    results.refuse.push(refused.settled === "rejected" && refused.type === "string" && refused.value === text);
  }
  // Background work that never ends, as a capture may be when the window closes.
  results.busy = await outcome(window.busy());
  await window.report(JSON.stringify(results));
})();
