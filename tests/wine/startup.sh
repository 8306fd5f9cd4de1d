#!/usr/bin/env bash
# Start-up of the Windows program under Wine, which has no WebView2 Runtime: the program
# ends with status 0, shows no window and leaves nothing running; and a start while
# another copy holds the single-instance mutex ends at once, before it creates anything.
# The running copy is the test double, the same start-up with a plain window.
#
# Windows are seen from outside: Wine draws on a private Xvfb server, and xev on its root
# window logs every top-level window that is mapped (shown).
#
# The test has a Wine prefix of its own, made once that server is up. Every window of a
# prefix goes through its desktop process (explorer.exe), which keeps the display it was
# started with: in the prefix shared by the other tests it has another display or none,
# and the double's window then fails or never shows here.
#
# Every wait has a bound, so a failure names what did not happen instead of hanging.
set -euo pipefail
: "${KELVA_WINE_RUN:?}" "${KELVA_PROGRAM:?}" "${KELVA_DOUBLE:?}"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelva-wine-startup.XXXXXX")
export KELVA_WINEPREFIX="$work/wine"
pids=()
finish() {
  # Ends every Windows process of the prefix while their display is still there.
  WINEPREFIX="$KELVA_WINEPREFIX" wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT

failed() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs the command after the first two arguments until it succeeds, for at most $1
# seconds; then fails with the message $2.
wait_for() {
  local deadline=$((SECONDS + $1)) message=$2
  shift 2
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || failed "$message"
    sleep 0.1
  done
}

# Runs a Windows program for at most $1 seconds and leaves its exit status in $status.
run_windows() {
  local seconds=$1
  shift
  status=0
  timeout -k 5 "$seconds" "$KELVA_WINE_RUN" "$@" || status=$?
  [ "$status" -ne 124 ] || failed "$(basename "$1") did not end within $seconds s"
}

# A folder of the test as Wine sees it (drive Z: is the Linux root).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# Whether a process of this test's prefix runs a program matching the pattern $1; the
# same programs may run in other prefixes at the same time.
running_in_prefix() {
  local pid
  for pid in $(pgrep -f "$1"); do
    grep -qzxF "WINEPREFIX=$KELVA_WINEPREFIX" "/proc/$pid/environ" 2>/dev/null && return 0
  done
  return 1
}

# Every window mapped so far, one line each: "window 0x400001,".
mapped_windows() { sed -n 's/^    event 0x[0-9a-f]*, \(window 0x[0-9a-f]*,\) override.*/\1/p' "$work/x-events"; }
# The probe windows of the test itself are not counted.
logged_windows() { mapped_windows | grep -cvxF -f "$work/probe-windows" || true; }
windows_logged_since() { [ "$(logged_windows)" -gt "$1" ]; }

# Shows a probe window until the watcher has logged it, for at most 2 s. The server
# reports maps in order, so every window shown before it has then been logged too. A
# probe seen late, after this gave up, is still known as a probe.
probe_seen() {
  xev -name kelva-watch-probe >"$work/probe" 2>/dev/null &
  local probe=$! id="" seen=1
  for _ in {1..20}; do
    id=$(sed -n 's/^Outer window is \(0x[0-9a-f]*\),.*/\1/p' "$work/probe")
    if [ -n "$id" ] && mapped_windows | grep -qxF "window $id,"; then
      seen=0
      break
    fi
    sleep 0.1
  done
  kill "$probe" 2>/dev/null || true
  wait "$probe" 2>/dev/null || true
  [ -z "$id" ] || echo "window $id," >>"$work/probe-windows"
  return "$seen"
}

# Sets $shown to the number of windows shown so far.
count_windows() {
  wait_for 30 "the watcher did not log a probe window within 30 s" probe_seen
  shown=$(logged_windows)
}

# -noreset: the server would otherwise start afresh whenever its last client leaves.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
wait_for 10 "Xvfb did not start within 10 s" test -s "$work/display"
display=$(head -n1 "$work/display")
export DISPLAY=":$display"
: >"$work/probe-windows"
xev -root -event substructure >"$work/x-events" 2>/dev/null &
pids+=($!)
# The watcher is ready once it has logged a probe window; a probe shown before the watcher
# listened is never logged, hence a new one each try.
count_windows

run_windows 120 cmd /c exit
[ "$status" -eq 0 ] || failed "the Wine prefix was not made (status $status)"

echo "# without a running copy: ends with status 0 at the window, showing nothing"
count_windows
before=$shown
mkdir "$work/alone"
LOCALAPPDATA=$(wine_path "$work/alone") run_windows 60 "$KELVA_PROGRAM"
[ "$status" -eq 0 ] || failed "Kelvadrome.exe ended with status $status"
count_windows
[ "$shown" -eq "$before" ] || failed "Kelvadrome.exe showed a window"
# It got past the mutex: start-up had made the data folder before the window failed.
[ -d "$work/alone/Kelvadrome" ] || failed "the data folder was not created"
[ ! -e "$work/alone/Kelvadrome/WebView" ] || failed "a web view was created"
if running_in_prefix 'Kelvadrome\.exe'; then failed "Kelvadrome.exe left a process running"; fi

echo "# a second start while the test double holds the mutex"
mkfifo "$work/double-input"
mkdir "$work/first" "$work/second"
count_windows
before=$shown
LOCALAPPDATA=$(wine_path "$work/first") "$KELVA_WINE_RUN" "$KELVA_DOUBLE" <"$work/double-input" >"$work/double-output" &
double=$!
pids+=("$double")
exec 4>"$work/double-input"
double_settled() { grep -q '^running' "$work/double-output" || ! kill -0 "$double" 2>/dev/null; }
wait_for 60 "the test double neither started nor ended within 60 s" double_settled
grep -q '^running' "$work/double-output" || failed "the test double did not start"
# The watcher sees a window that is shown; the double's shows that it would see ours.
wait_for 30 "the test double's window was not seen within 30 s" windows_logged_since "$before"
count_windows
before=$shown
LOCALAPPDATA=$(wine_path "$work/second") run_windows 60 "$KELVA_PROGRAM"
[ "$status" -eq 0 ] || failed "the second start ended with status $status"
count_windows
[ "$shown" -eq "$before" ] || failed "the second start showed a window"
# It ended at the mutex, before the data folder.
[ -z "$(ls -A "$work/second")" ] || failed "the second start created $(ls -A "$work/second")"
kill -0 "$double" 2>/dev/null || failed "the running copy ended with the second start"

echo "# the running copy ends when its window closes"
exec 4>&-
double_ended() { ! kill -0 "$double" 2>/dev/null; }
wait_for 30 "the test double did not end within 30 s of its input closing" double_ended
status=0
wait "$double" || status=$?
[ "$status" -eq 0 ] || failed "the test double ended with status $status"
if running_in_prefix 'Kelvadrome\.exe|kelvadrome-test-double\.exe'; then failed "a process was left running"; fi
echo "PASS"
