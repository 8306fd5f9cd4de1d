#!/usr/bin/env python3
"""Writes the release archive and its checksum file.

    archive.py <Kelvadrome.exe> <editor notices> <out folder>

The archive, Kelvadrome-0.1-windows-x64.zip, holds the program, the players' README and
the licence notices of the runtime libraries linked into the program and of the editor
packages bundled into its page (the notices file that the build writes beside the
bundle, ui/editor-licenses.txt); SHA256SUMS beside it holds the archive's checksum. The same inputs always give the same bytes: the
entries are sorted by name, every one has the same fixed time and permissions, and the
text files have Windows line endings.
"""

import hashlib
import os
import sys
import zipfile

NAME = "Kelvadrome-0.1-windows-x64.zip"
HERE = os.path.dirname(os.path.abspath(__file__))
# The earliest time a zip entry can carry.
FIXED_TIME = (1980, 1, 1, 0, 0, 0)

# Name in the archive -> file, for everything but the program. The notices are the
# copyright files of the Debian packages of the toolchain that built it.
TEXTS = {
    "README.txt": os.path.join(HERE, "README.txt"),
    "licenses/gcc-runtime.txt": "/usr/share/doc/gcc-mingw-w64-base/copyright",
    "licenses/GPL-3.txt": "/usr/share/common-licenses/GPL-3",
    "licenses/mingw-w64.txt": "/usr/share/doc/mingw-w64-common/copyright",
}


def windows_text(path):
    with open(path, "rb") as text:
        return text.read().replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    program, editor_notices, out = sys.argv[1], sys.argv[2], sys.argv[3]
    entries = {}
    with open(program, "rb") as exe:
        entries["Kelvadrome.exe"] = exe.read()
    for name, path in {**TEXTS, "licenses/codemirror.txt": editor_notices}.items():
        if not os.path.isfile(path):
            sys.exit(f"archive.py: {path} is missing")
        entries[name] = windows_text(path)

    os.makedirs(out, exist_ok=True)
    archive = os.path.join(out, NAME)
    with zipfile.ZipFile(archive + ".part", "w") as zip_file:
        for name in sorted(entries):
            entry = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the permissions below are read
            entry.external_attr = 0o100644 << 16
            zip_file.writestr(entry, entries[name], compresslevel=9)
    os.replace(archive + ".part", archive)

    with open(archive, "rb") as written:
        digest = hashlib.sha256(written.read()).hexdigest()
    with open(os.path.join(out, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as sums:
        sums.write(f"{digest}  {NAME}\n")
    print(f"{archive}\n{digest}")


if __name__ == "__main__":
    main()
