#!/usr/bin/env bash
# Installs the Debian packages and npm modules the build and the tests need, only the
# ones that are missing, so it is cheap to run again.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-19 libclang-rt-19-dev
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine64 wine
  libgtk-3-dev libwebkit2gtk-4.1-dev
  xvfb xauth x11-utils xdotool imagemagick
  libglib2.0-bin desktop-file-utils
  chromium
  nodejs
  python3 unzip
  clang-format-14 git
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)

if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Windows toolchain must use the POSIX thread model: std::thread needs it.
for tool in x86_64-w64-mingw32-g++ x86_64-w64-mingw32-gcc; do
  [ -x "/usr/bin/$tool-posix" ] || { echo "missing /usr/bin/$tool-posix" >&2; exit 1; }
done

# The npm packages: the editor that the build bundles into the page, and the page tests'
# tools. Each folder again whenever its lock file has changed since the last install.
root="$(cd "$(dirname "$0")/.." && pwd)"
for folder in "$root/ui/editor" "$root/tests/page"; do
  [ -f "$folder/package-lock.json" ] || continue
  if [ "$folder/package-lock.json" -nt "$folder/node_modules/.package-lock.json" ]; then
    (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
