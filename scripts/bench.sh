#!/usr/bin/env bash
# Builds and runs the benchmarks; their figures are read, never asserted. The native
# benches come first, then the flag inspector page in headless Chromium against the
# bridge harness. Run it in a PID namespace of its own: the harness detects Players.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native
for bench in build/tests/bench/*_bench; do
  echo "== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.5
done
echo "== page_bench"
KELVA_BRIDGE="$PWD/build/app/kelvadrome-bridge" node tests/page/bench.mjs
