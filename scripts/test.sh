#!/usr/bin/env bash
# Installs what is missing, builds every build and runs every test under one CTest run:
# native unit tests, the same with sanitizers, the Windows build under Wine, the fuzz
# targets for a bounded time, the bridge harness tests and the page tests.
#
# `--quick` is the daily loop: the native build and its unit tests only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

if [ "${1:-}" = "--quick" ]; then
  cmake --preset native >/dev/null
  cmake --build --preset native --target kelva_unit_tests
  exec build/tests/kelva_unit_tests --gtest_brief=1
fi

cmake --preset windows >/dev/null
cmake --build --preset windows
cmake --preset asan >/dev/null
cmake --build --preset asan
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
cmake --preset native -DKELVA_JOINED_BUILDS="$PWD/build-windows;$PWD/build-asan;$PWD/build-fuzz" >/dev/null
cmake --build --preset native

export KELVA_WINEPREFIX="${KELVA_WINEPREFIX:-$(mktemp -d)/wine}"
trap 'WINEPREFIX="$KELVA_WINEPREFIX" wineserver -k 2>/dev/null || true; rm -rf "$(dirname "$KELVA_WINEPREFIX")"' EXIT

# Make the shared Wine prefix before the tests start, so none of them races its creation.
tests/wine/run cmd /c exit >/dev/null 2>&1 || true

ctest --test-dir build --output-on-failure -j "$(nproc)"
