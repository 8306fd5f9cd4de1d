// The page side of a bound native function, shared by every window host. The host runs
// this at the start of every document, before the page's own script, once for each bound
// name, with its two placeholders (below, in capitals between double underscores)
// replaced: NAME by the name as a string literal, POST by a function of the host's
// transport that hands one message text to the native side.
//
// A call posts {"id": N, "name": ..., "args": [...]} as JSON text and returns a promise
// kept under N. The native side settles it by running
// window.__kelva_settle(N, true, reply) or window.__kelva_settle(N, false, errorText):
// the promise resolves with the reply text or rejects with the error's text, both plain
// string values.
(function () {
  "use strict";
  var name = __NAME__;
  if (!Object.prototype.hasOwnProperty.call(window, "__kelva_call")) {
    var post = __POST__;
    var pending = new Map();
    var lastId = 0;
    var call = function (fn, args) {
      return new Promise(function (resolve, reject) {
        var id = ++lastId;
        var message;
        try {
          message = JSON.stringify({ id: id, name: fn, args: args });
        } catch (e) {
          reject(String(e && e.message ? e.message : e));
          return;
        }
        pending.set(id, { resolve: resolve, reject: reject });
        try {
          post(message);
        } catch (e) {
          pending.delete(id);
          reject(String(e && e.message ? e.message : e));
        }
      });
    };
    var settle = function (id, ok, value) {
      var entry = pending.get(id);
      if (!entry) return;
      pending.delete(id);
      if (ok) entry.resolve(value);
      else entry.reject(value);
    };
    Object.defineProperty(window, "__kelva_call", { value: call });
    Object.defineProperty(window, "__kelva_settle", { value: settle });
  }
  var callNative = window.__kelva_call;
  Object.defineProperty(window, name, {
    value: function () {
      return callNative(name, Array.prototype.slice.call(arguments));
    },
    enumerable: true,
  });
})();
