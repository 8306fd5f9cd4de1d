#!/usr/bin/env bash
# Measures, under Xvfb, the time from starting the program to the page's first bridge
# call, and the resident memory with the page shown. Reported, never asserted.
#
#   bash tests/window/measure.sh [build folder] [runs]
#
# The time comes from kelvadrome-window-probe in its "real-page" mode: the program's own
# start-up and window with the product's page unchanged, printing the wall-clock time of
# the first call of `native`. The memory is read from /proc for the program and for
# WebKit's processes below it (RSS counts shared pages in every process that maps them;
# PSS shares them out, so the PSS total is the honest sum).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="$(realpath "${1:-build}")"
runs="${2:-5}"
probe="$build/tests/window/kelvadrome-window-probe"
program="$build/kelvadrome"
closer="$build/tests/window/kelva-x11-close"
for file in "$probe" "$program" "$closer"; do
  [ -x "$file" ] || { echo "missing $file: build the native preset first" >&2; exit 1; }
done

root="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

exec 3>"$root/display"
# -noreset: a server that resets when its last client leaves drops clients meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.05; done
display=":$(head -n1 "$root/display")"

# A fresh logon session for each start: home, runtime folder and data folder of its own.
session() {
  local dir="$root/session-$1"
  mkdir -p "$dir/home" "$dir/runtime" "$dir/local"
  chmod 700 "$dir/runtime"
  echo "$dir"
}

run_env() {
  local dir="$1"
  exec env -i PATH="$PATH" DISPLAY="$display" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" \
    LOCALAPPDATA="$dir/local" NO_AT_BRIDGE=1 GDK_BACKEND=x11 LIBGL_ALWAYS_SOFTWARE=1 \
    WEBKIT_DISABLE_COMPOSITING_MODE=1 "${@:2}"
}

window_of() {
  { DISPLAY="$display" xdotool search --onlyvisible --pid "$1" --name '^Kelvadrome$' 2>/dev/null || true; } | head -n1
}

children_of() {
  local pid="$1" child
  for child in $(ps -o pid= --ppid "$pid"); do
    echo "$child"
    children_of "$child"
  done
}

kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3" 2>/dev/null || echo 0; }

memory_report() {
  local pid="$1" total_rss=0 total_pss=0 p rss pss name
  for p in "$pid" $(children_of "$pid"); do
    rss=$(kib "$p" VmRSS status)
    pss=$(kib "$p" Pss smaps_rollup)
    name=$(cat "/proc/$p/comm" 2>/dev/null || echo gone)
    printf '    %-22s RSS %7d KiB   PSS %7d KiB\n' "$name" "${rss:-0}" "${pss:-0}"
    total_rss=$((total_rss + ${rss:-0}))
    total_pss=$((total_pss + ${pss:-0}))
  done
  printf '    %-22s RSS %7d KiB   PSS %7d KiB\n' "all together" "$total_rss" "$total_pss"
}

close_and_wait() {
  local pid="$1" window
  window=$(window_of "$pid")
  [ -n "$window" ] && DISPLAY="$display" "$closer" "$window" >/dev/null
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.05; done
  kill "$pid" 2>/dev/null || true
}

echo "Display $display (Xvfb 1920x1080x24), $(nproc) CPUs, $runs starts"
echo
echo "Time from start to the page's first bridge call (product page, real window):"
times=()
for i in $(seq "$runs"); do
  dir=$(session "probe-$i")
  start=$(date +%s%6N)
  run_env "$dir" "$probe" real-page >"$dir/out" 2>"$dir/err" &
  pid=$!
  first=""
  shown=""
  for _ in $(seq 1000); do
    if [ -z "$shown" ] && [ -n "$(window_of "$pid")" ]; then shown=$(date +%s%6N); fi
    first=$(sed -n 's/^first-call //p' "$dir/out")
    [ -n "$first" ] && break
    sleep 0.005
  done
  if [ -z "$first" ]; then
    state="still running"
    kill -0 "$pid" 2>/dev/null || state="ended"
    echo "  start $i: no bridge call within 15 s (program $state, window mapped: ${shown:+yes}${shown:-no})" >&2
    sed 's/^/    stderr: /' "$dir/err" >&2
    close_and_wait "$pid"
    continue
  fi
  ms=$(( (first - start) / 1000 ))
  times+=("$ms")
  mapped="?"
  [ -n "$shown" ] && mapped="$(( (shown - start) / 1000 ))"
  echo "  start $i: ${ms} ms (its window was mapped after ${mapped} ms)"
  if [ "$i" -eq 1 ]; then
    sleep 2
    echo "  memory with the page shown (2 s after the first call):"
    memory_report "$pid"
  fi
  close_and_wait "$pid"
  wait "$pid" 2>/dev/null || true
done
if ((${#times[@]})); then
  sorted=($(printf '%s\n' "${times[@]}" | sort -n))
  echo "  median ${sorted[$(( ${#sorted[@]} / 2 ))]} ms, min ${sorted[0]} ms, max ${sorted[-1]} ms (target: under 1500 ms)"
fi

echo
echo "The program itself (build/kelvadrome), memory 3 s after its window appeared:"
dir=$(session program)
run_env "$dir" "$program" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 300); do [ -n "$(window_of "$pid")" ] && break; sleep 0.02; done
sleep 3
memory_report "$pid"
close_and_wait "$pid"
wait "$pid" 2>/dev/null || true
