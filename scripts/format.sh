#!/usr/bin/env bash
# Formats the C++ sources with clang-format 14, the version Debian 12 ships, since another
# version lays some lines out differently. With --check it changes nothing and fails,
# naming each file that is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t sources < <(git ls-files '*.cpp' '*.hpp')
if [ "${1:-}" = "--check" ]; then
  exec clang-format-14 --dry-run -Werror "${sources[@]}"
fi
clang-format-14 -i "${sources[@]}"
