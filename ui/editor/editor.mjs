// The flag inspector's text field. A text area lays out its whole text again on every
// keystroke, which for a megabyte takes a tenth of a second and more; this editor draws
// only the lines in view, so a keystroke costs the same in a megabyte as in one line.
//
// Bundled into the page at build time as the global `textEditor`. The field it makes is
// the editable element itself (role textbox, multi-line) and answers to the part of a text
// area's interface that scripts use: value, the selection and the scroll.
import { EditorView, keymap, placeholder } from "@codemirror/view";
import { EditorState } from "@codemirror/state";
import { history, historyKeymap, insertNewline, standardKeymap } from "@codemirror/commands";

// What each field keeps beyond its view: the scroll position, as the line at the top and
// the offset into it, noted while the field is in the document, since a field taken out
// of it has lost its scroll.
const fields = new WeakMap();

// Puts a new field in place of `slot` and returns it. The field holds `text`, or, when
// `previous` (a field made here before, in the document or not) is given, carries over
// that field's text, selection, scroll and undo history; `text` is then not read.
// `changed(field)` runs after every change of the text, whatever made it.
export function create(slot, { id, label, hint, text, previous, changed }) {
  const before = previous ? fields.get(previous) : null;
  if (before) release(previous);
  const view = new EditorView({
    state: before ? before.view.state : EditorState.create({ doc: text, extensions: setup(id, label, hint) }),
    scrollTo: before && before.scroll ? before.scroll : undefined,
  });
  slot.replaceWith(view.dom);
  const field = view.contentDOM;
  fields.set(field, { view, changed, scroll: before ? before.scroll : null });
  view.scrollDOM.addEventListener("scroll", () => {
    if (view.dom.isConnected) fields.get(field).scroll = view.scrollSnapshot();
  });
  Object.defineProperties(field, textAreaInterface(view));
  return field;
}

// The editor's behaviour, kept in its state and so carried over with it: the field that
// a change reaches is looked up from the view that made it.
function setup(id, label, hint) {
  return [
    history(),
    // Enter breaks the line as in a text area, without indenting the new one.
    keymap.of([{ key: "Enter", run: insertNewline }, ...standardKeymap, ...historyKeymap]),
    placeholder(hint),
    EditorView.darkTheme.of(true),
    EditorView.contentAttributes.of({ id, "aria-label": label }),
    EditorView.updateListener.of((update) => {
      const field = update.view.contentDOM;
      const kept = fields.get(field);
      if (!update.docChanged || !kept) return;
      if (kept.scroll) kept.scroll = kept.scroll.map(update.changes);
      kept.changed(field);
    }),
    // A dropped file is not read into the text; dropped text is, as in a text area.
    EditorView.domEventHandlers({
      drop: (event) => {
        if (!event.dataTransfer || event.dataTransfer.files.length === 0) return false;
        event.preventDefault();
        return true;
      },
    }),
  ];
}

// Ends a field's view, for one that has left the document; a later field can still carry
// over its text and place.
export function release(field) {
  const kept = fields.get(field);
  if (!kept || kept.released) return;
  kept.released = true;
  kept.view.destroy();
}

function textAreaInterface(view) {
  const main = () => view.state.selection.main;
  const clamp = (n) => Math.max(0, Math.min(view.state.doc.length, Number(n) || 0));
  return {
    value: {
      get: () => view.state.doc.toString(),
      set: (text) => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: String(text) } }),
    },
    selectionStart: { get: () => main().from },
    selectionEnd: { get: () => main().to },
    selectionDirection: { get: () => (main().head < main().anchor ? "backward" : "forward") },
    setSelectionRange: {
      value: (start, end, direction) => {
        const from = clamp(start);
        const to = Math.max(from, clamp(end));
        view.dispatch({
          selection: direction === "backward" ? { anchor: to, head: from } : { anchor: from, head: to },
        });
      },
    },
    // The scroll is the scroller's, around the editable element.
    scrollTop: { get: () => view.scrollDOM.scrollTop, set: (y) => (view.scrollDOM.scrollTop = y) },
    scrollLeft: { get: () => view.scrollDOM.scrollLeft, set: (x) => (view.scrollDOM.scrollLeft = x) },
  };
}
