#!/usr/bin/env bash
# Start-up of the Windows program under Wine, which has no WebView2 Runtime: the program
# ends with status 0, shows no window and leaves nothing running; and a start while
# another copy holds the single-instance mutex ends at once, before it creates anything.
# The running copy is the test double, the same start-up with a plain window.
#
# Windows are seen from outside: Wine draws on a private Xvfb server, and xev on its root
# window logs every top-level window that is mapped (shown).
set -euo pipefail
: "${KELVA_WINE_RUN:?}" "${KELVA_PROGRAM:?}" "${KELVA_DOUBLE:?}"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelva-wine-startup.XXXXXX")
pids=()
finish() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

failed() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits until `check` succeeds; the test's own time limit ends a wait that never does.
wait_until() {
  until "$@"; do sleep 0.1; done
}

# A folder of the test as Wine sees it (drive Z: is the Linux root).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

shown_windows() { grep -c '^MapNotify event' "$work/x-events" || true; }

# Wine sets LOCALAPPDATA from the prefix whenever its server starts afresh, hiding the
# value given here; the runner keeps one server alive, so forgetting it once is enough.
"$KELVA_WINE_RUN" reg delete 'HKCU\Volatile Environment' /v LOCALAPPDATA /f >/dev/null 2>&1 || true

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_until test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
xev -root -event substructure >"$work/x-events" 2>/dev/null &
pids+=($!)
# The watcher is ready once it has seen a probe window of its own shown.
xev -name kelva-watch-probe >/dev/null &
probe=$!
wait_until grep -q '^MapNotify event' "$work/x-events"
kill "$probe"
wait "$probe" 2>/dev/null || true

echo "# without a running copy: ends with status 0 at the window, showing nothing"
before=$(shown_windows)
mkdir "$work/alone"
status=0
LOCALAPPDATA=$(wine_path "$work/alone") "$KELVA_WINE_RUN" "$KELVA_PROGRAM" || status=$?
[ "$status" -eq 0 ] || failed "Kelvadrome.exe ended with status $status"
[ "$(shown_windows)" -eq "$before" ] || failed "Kelvadrome.exe showed a window"
# It got past the mutex: start-up had made the data folder before the window failed.
[ -d "$work/alone/Kelvadrome" ] || failed "the data folder was not created"
[ ! -e "$work/alone/Kelvadrome/WebView" ] || failed "a web view was created"
if pgrep -f 'Kelvadrome\.exe' >/dev/null; then failed "Kelvadrome.exe left a process running"; fi

echo "# a second start while the test double holds the mutex"
mkfifo "$work/double-input"
mkdir "$work/first" "$work/second"
LOCALAPPDATA=$(wine_path "$work/first") "$KELVA_WINE_RUN" "$KELVA_DOUBLE" <"$work/double-input" >"$work/double-output" &
double=$!
pids+=("$double")
exec 4>"$work/double-input"
before=$(shown_windows)
double_settled() { grep -q '^running' "$work/double-output" || ! kill -0 "$double" 2>/dev/null; }
wait_until double_settled
grep -q '^running' "$work/double-output" || failed "the test double did not start"
# The watcher sees a window that is shown; the double's shows that it would see ours.
wait_until test "$(shown_windows)" -gt "$before"
before=$(shown_windows)
status=0
LOCALAPPDATA=$(wine_path "$work/second") "$KELVA_WINE_RUN" "$KELVA_PROGRAM" || status=$?
[ "$status" -eq 0 ] || failed "the second start ended with status $status"
[ "$(shown_windows)" -eq "$before" ] || failed "the second start showed a window"
# It ended at the mutex, before the data folder.
[ -z "$(ls -A "$work/second")" ] || failed "the second start created $(ls -A "$work/second")"
kill -0 "$double" 2>/dev/null || failed "the running copy ended with the second start"

echo "# the running copy ends when its window closes"
exec 4>&-
status=0
wait "$double" || status=$?
[ "$status" -eq 0 ] || failed "the test double ended with status $status"
if pgrep -f 'Kelvadrome\.exe|kelvadrome-test-double\.exe' >/dev/null; then failed "a process was left running"; fi
echo "PASS"
