#!/bin/sh
# Runs page tests: installs the pinned packages from the lock file when they are missing,
# then Node's test runner over the given test files, or every *.test.mjs here. Exits
# non-zero on failure. KELVA_BRIDGE and KELVA_ARTIFACTS may point at another harness and
# artifacts folder.
set -eu
cd "$(dirname "$0")"
if [ ! -d node_modules ]; then
  npm ci --no-audit --no-fund
fi
# Each test file drives its own browser and harnesses; running them one at a time keeps
# the machine's load, and so the launch checks' timing, predictable.
if [ "$#" -eq 0 ]; then set -- ./*.test.mjs; fi
exec node --test --test-concurrency=1 "$@"
