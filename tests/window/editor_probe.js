// The page script of the window probe's "editor" mode: the flag inspector's editor
// (ui/editor/, whose bundle runs before this script) in the real window, under the page's
// own template, style sheet and Content-Security-Policy. It makes one text area in the
// content area, gives it the keyboard focus, and reports its text after every change
// through the probe's `report` function; keys come from the test, typed at the window.
(function () {
  "use strict";
  const slot = document.createElement("div");
  document.getElementById("content").append(slot);
  const field = textEditor.create(slot, {
    id: "raw",
    label: "Preset JSON",
    hint: "{}",
    text: "",
    changed: (changed) => window.report(JSON.stringify({ text: changed.value })),
  });
  field.focus();
  window.report(
    JSON.stringify({
      ready: document.activeElement === field,
      role: field.getAttribute("role"),
      label: field.getAttribute("aria-label"),
    }),
  );
})();
