#!/usr/bin/env bash
# Builds the Windows program and writes the release archive:
# dist/Kelvadrome-0.1-windows-x64.zip (Kelvadrome.exe, README.txt for players, the licence
# notices of the runtime libraries linked into it and of the editor packages bundled into
# its page) and dist/SHA256SUMS beside it. Two runs from the same commit give the same
# bytes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows --target kelvadrome
python3 scripts/package/archive.py build-windows/app/Kelvadrome.exe build-windows/ui/editor-licenses.txt dist
