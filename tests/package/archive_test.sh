#!/usr/bin/env bash
# The release archive: the program linked a second time from the same objects is the same
# file, and archives made from the two are the same bytes, with their checksum beside
# them; the archive holds the program, the players' README and the licence notices, in
# that order, all with one fixed time.
set -euo pipefail
: "${KELVA_PROGRAM:?}" "${KELVA_ARCHIVE:?}" "${KELVA_BUILD:?}" "${KELVA_EDITOR_NOTICES:?}"

work=$(mktemp -d "${TMPDIR:-/tmp}/kelva-archive.XXXXXX")
trap 'rm -rf "$work"' EXIT
failed() {
  echo "FAIL: $*" >&2
  exit 1
}
name=Kelvadrome-0.1-windows-x64.zip

echo "# the program, linked again"
program=${KELVA_PROGRAM#"$KELVA_BUILD"/}
link=$(ninja -C "$KELVA_BUILD" -t commands "$program" | tail -n 1)
again=${link/" -o $program "/" -o $work/Kelvadrome.exe "}
again=${again/"--out-implib,$(dirname "$program")/"/"--out-implib,$work/"}
[ "$again" != "$link" ] || failed "the link command of $program was not recognised: $link"
(cd "$KELVA_BUILD" && eval "$again")
cmp "$KELVA_PROGRAM" "$work/Kelvadrome.exe" || failed "the program linked twice differs"

echo "# an archive from each"
python3 "$KELVA_ARCHIVE" "$KELVA_PROGRAM" "$KELVA_EDITOR_NOTICES" "$work/one" >/dev/null
python3 "$KELVA_ARCHIVE" "$work/Kelvadrome.exe" "$KELVA_EDITOR_NOTICES" "$work/two" >/dev/null
cmp "$work/one/$name" "$work/two/$name" || failed "the two archives differ"
cmp "$work/one/SHA256SUMS" "$work/two/SHA256SUMS" || failed "the two checksum files differ"
[ "$(ls "$work/one")" = "$(printf '%s\n' "$name" SHA256SUMS)" ] || failed "the output holds $(ls "$work/one")"
(cd "$work/one" && sha256sum --check --quiet SHA256SUMS) || failed "SHA256SUMS does not match the archive"

echo "# what the archive holds"
expected="Kelvadrome.exe
README.txt
licenses/GPL-3.txt
licenses/codemirror.txt
licenses/gcc-runtime.txt
licenses/mingw-w64.txt"
[ "$(zipinfo -1 "$work/one/$name")" = "$expected" ] || failed "the archive holds $(zipinfo -1 "$work/one/$name")"
# zipinfo -T: permissions, version, system, size, kind, method, yyyymmdd.hhmmss, name.
times=$(zipinfo -T "$work/one/$name" | awk '$1 ~ /^-/ { print $7 }' | sort -u)
[ "$times" = "19800101.000000" ] || failed "the entries carry the times $times"
unzip -q "$work/one/$name" -d "$work/unpacked"
cmp "$work/unpacked/Kelvadrome.exe" "$KELVA_PROGRAM" || failed "the archive's program is not the one built"
for text in README.txt licenses/GPL-3.txt licenses/codemirror.txt licenses/gcc-runtime.txt licenses/mingw-w64.txt; do
  [ -s "$work/unpacked/$text" ] || failed "$text is empty"
  # Windows line endings: every line feed follows a carriage return.
  [ "$(tr -cd '\n' <"$work/unpacked/$text" | wc -c)" = "$(grep -c $'\r$' "$work/unpacked/$text")" ] ||
    failed "$text has bare line feeds"
done
grep -q 'GCC Runtime' "$work/unpacked/README.txt" || failed "the README does not name the licences"
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$work/unpacked/licenses/gcc-runtime.txt" ||
  failed "gcc-runtime.txt lacks the runtime library exception"
grep -q 'winpthreads' "$work/unpacked/licenses/mingw-w64.txt" || failed "mingw-w64.txt does not cover winpthreads"
grep -q 'CodeMirror' "$work/unpacked/README.txt" || failed "the README does not name the editor's licence"
for package in @codemirror/view @codemirror/state @codemirror/commands; do
  grep -q "^$package [0-9.]* (MIT)" "$work/unpacked/licenses/codemirror.txt" ||
    failed "codemirror.txt does not cover $package"
done
echo "PASS"
