#!/usr/bin/env bash
# Formats the C++ sources with clang-format 14, the version Debian 12 ships, since another
# version lays some lines out differently, and the page's scripts and the JavaScript tests
# with the Prettier that tests/page pins. With --check it changes nothing and fails,
# naming each file that is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
mapfile -t scripts < <(git ls-files '*.js' '*.mjs')
prettier=tests/page/node_modules/.bin/prettier

if [ "${1:-}" = "--check" ]; then
  status=0
  clang-format-14 --dry-run -Werror "${sources[@]}" || status=1
  "$prettier" --check --log-level warn "${scripts[@]}" || status=1
  exit "$status"
fi
clang-format-14 -i "${sources[@]}"
"$prettier" --write --log-level warn "${scripts[@]}"
