#!/usr/bin/env bash
# Start-up of the Windows program under Wine, which has no WebView2 Runtime: the program
# shows one message box that says so and offers the runtime's download page, opens that
# page with the shell on Yes, and ends with status 1 either way, leaving nothing running.
# A start while another copy holds the single-instance mutex ends at once with status 0,
# before it creates anything, and brings the running copy's window forward. The running
# copy is the test double, the same start-up with a plain window of the program's class.
#
# Windows are seen from outside: Wine draws on a private Xvfb server, and xev on its root
# window logs every top-level window that is mapped (shown). From inside the prefix, the
# probe reads the message box's text, answers it, and looks at the running copy's window
# with the system's own window functions.
#
# The test has a Wine prefix of its own, made once that server is up. Every window of a
# prefix goes through its desktop process (explorer.exe), which keeps the display it was
# started with: in the prefix shared by the other tests it has another display or none,
# and the double's window then fails or never shows here.
#
# Every wait has a bound, so a failure names what did not happen instead of hanging.
set -euo pipefail
: "${KELVA_WINE_RUN:?}" "${KELVA_PROGRAM:?}" "${KELVA_DOUBLE:?}" "${KELVA_PROBE:?}"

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

# Runs the probe with the arguments given, for at most 90 s; its output goes to standard
# output and its status to $status.
probe() {
  status=0
  timeout -k 5 90 "$KELVA_WINE_RUN" "$KELVA_PROBE" "$@" || status=$?
}

# Waits for the background Windows process $1 for at most $2 s and leaves its exit status
# in $status.
wait_windows() {
  local pid=$1 seconds=$2
  ended() { ! kill -0 "$pid" 2>/dev/null; }
  wait_for "$seconds" "a Windows program did not end within $seconds s" ended
  status=0
  wait "$pid" || status=$?
}

# "minimised=<0|1> foreground=<0|1>" of the running copy's window.
window_state() { probe state | tr -d '\r'; }

# What the message box must say, and its buttons.
cat >"$work/box-expected" <<'BOX'
button: &Yes
button: &No
text: Kelvadrome needs the Microsoft Edge WebView2 Runtime, which was not found on this computer.

Open its download page?
BOX

echo "# without a running copy: one message box says the runtime is missing; No ends with status 1"
count_windows
before=$shown
mkdir "$work/alone"
LOCALAPPDATA=$(wine_path "$work/alone") "$KELVA_WINE_RUN" "$KELVA_PROGRAM" &
program=$!
pids+=("$program")
probe box no >"$work/box"
[ "$status" -eq 0 ] || failed "no message box to answer: $(cat "$work/box")"
tr -d '\r' <"$work/box" | diff -u "$work/box-expected" - >&2 || failed "the message box says something else"
wait_windows "$program" 60
[ "$status" -eq 1 ] || failed "Kelvadrome.exe ended with status $status after No"
count_windows
[ "$shown" -eq $((before + 1)) ] || failed "$((shown - before)) windows were shown, not the one message box"
# It got past the mutex: start-up had made the data folder before the window failed.
[ -d "$work/alone/Kelvadrome" ] || failed "the data folder was not created"
[ ! -e "$work/alone/Kelvadrome/WebView" ] || failed "a web view was created"
if running_in_prefix 'Kelvadrome\.exe'; then failed "Kelvadrome.exe left a process running"; fi

echo "# Yes opens the runtime's download page with the shell, then ends with status 1"
# Wine's shell hands web addresses to xdg-open; this one writes down what it was given.
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-open"
PATH="$work/bin:$PATH" LOCALAPPDATA=$(wine_path "$work/alone") "$KELVA_WINE_RUN" "$KELVA_PROGRAM" &
program=$!
pids+=("$program")
probe box yes >"$work/box"
[ "$status" -eq 0 ] || failed "no message box to answer: $(cat "$work/box")"
wait_windows "$program" 60
[ "$status" -eq 1 ] || failed "Kelvadrome.exe ended with status $status after Yes"
wait_for 30 "the download page was not opened within 30 s" test -s "$work/opened"
[ "$(cat "$work/opened")" = "https://developer.microsoft.com/microsoft-edge/webview2/" ] ||
  failed "the shell was asked to open $(cat "$work/opened")"
nothing_left() { ! running_in_prefix 'Kelvadrome\.exe|winebrowser\.exe'; }
wait_for 30 "a process was left running" nothing_left

echo "# a second start while the test double runs: ends with status 0 and brings it forward"
mkfifo "$work/double-input" "$work/cover-input"
mkdir "$work/first" "$work/second"
count_windows
before=$shown
double_mark=$(mapped_windows | wc -l)
LOCALAPPDATA=$(wine_path "$work/first") "$KELVA_WINE_RUN" "$KELVA_DOUBLE" <"$work/double-input" >"$work/double-output" &
double=$!
pids+=("$double")
exec 4>"$work/double-input"
double_settled() { grep -q '^running' "$work/double-output" || ! kill -0 "$double" 2>/dev/null; }
wait_for 60 "the test double neither started nor ended within 60 s" double_settled
grep -q '^running' "$work/double-output" || failed "the test double did not start"
# The watcher sees a window that is shown; the double's shows that it would see ours.
wait_for 30 "the test double's window was not seen within 30 s" windows_logged_since "$before"
# The double's window minimised, and another window in front of it.
probe minimise
[ "$status" -eq 0 ] || failed "the test double's window could not be minimised"
"$KELVA_WINE_RUN" "$KELVA_PROBE" cover <"$work/cover-input" >"$work/cover-output" &
cover=$!
pids+=("$cover")
exec 5>"$work/cover-input"
cover_settled() { grep -q '^covered' "$work/cover-output" || ! kill -0 "$cover" 2>/dev/null; }
wait_for 60 "the probe's window neither showed nor ended within 60 s" cover_settled
grep -q '^covered' "$work/cover-output" || failed "the probe's window did not come to the front"
[ "$(window_state)" = "minimised=1 foreground=0" ] || failed "the test double's window was not behind: $(window_state)"
count_windows
mark=$(mapped_windows | wc -l)
LOCALAPPDATA=$(wine_path "$work/second") run_windows 60 "$KELVA_PROGRAM"
[ "$status" -eq 0 ] || failed "the second start ended with status $status"
forward() { [ "$(window_state)" = "minimised=0 foreground=1" ]; }
wait_for 30 "the test double's window was not restored and in front within 30 s" forward
count_windows
# Every window shown since was shown before, after the double started: the double's own,
# restored. (Windows of programs that have ended may have had the same ids.)
mapped_windows | sed -n "$((double_mark + 1)),${mark}p" >"$work/known-windows"
cat "$work/probe-windows" >>"$work/known-windows"
new=$(mapped_windows | tail -n +"$((mark + 1))" | grep -vxF -f "$work/known-windows" || true)
[ -z "$new" ] || failed "the second start showed a window of its own: $new"
# It ended at the mutex, before the data folder.
[ -z "$(ls -A "$work/second")" ] || failed "the second start created $(ls -A "$work/second")"
kill -0 "$double" 2>/dev/null || failed "the running copy ended with the second start"
exec 5>&-
wait_windows "$cover" 30

echo "# the running copy ends when its window closes"
exec 4>&-
double_ended() { ! kill -0 "$double" 2>/dev/null; }
wait_for 30 "the test double did not end within 30 s of its input closing" double_ended
status=0
wait "$double" || status=$?
[ "$status" -eq 0 ] || failed "the test double ended with status $status"
if running_in_prefix 'Kelvadrome\.exe|kelvadrome-test-double\.exe|kelvadrome-wine-probe\.exe'; then
  failed "a process was left running"
fi
echo "PASS"
