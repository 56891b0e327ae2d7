#!/usr/bin/env python3
"""The Windows zip as a user unpacks it: named with the version and processor, one folder of
that name holding the program, data/ as the repository has it, a README that names the build,
the project's licence and the full texts the runtime notices point to; the program stripped,
carrying the icon, its version and a manifest that names Windows 7 to 11, per-monitor DPI
awareness and asInvoker.

usage: zip_check.py BUILD VERSION ARCH SOURCE_DIR
"""
import os
import struct
import sys
import zipfile

GUIDS = {
    "7": "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
    "8": "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38",
    "8.1": "1f676c76-80e1-4239-95bb-83d0f6d0da78",
    "10/11": "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
}
BITS = {"x86_64": "64-bit", "i686": "32-bit"}
# file in the zip's licence folder | a phrase of its text
LICENCE_TEXTS = [
    ("licences/GPL-3.txt", "GNU GENERAL PUBLIC LICENSE"),
    ("licences/GCC-runtime-library-exception-3.1.txt", "No Weakening of GCC Copyleft"),
    ("licences/LGPL-2.1.txt", "GNU LESSER GENERAL PUBLIC LICENSE"),
    ("licences/libogg.txt", "Xiph.org Foundation"),
    ("licences/libvorbis.txt", "Xiph.org Foundation"),
    ("licences/gcc-runtime.txt", "GCC RUNTIME LIBRARY EXCEPTION"),
    ("licences/mingw-w64-runtime.txt", "mingw-w64"),
    ("LICENSE.txt", "MIT License"),
]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def pe_is_stripped(exe):
    (pe,) = struct.unpack_from("<I", exe, 0x3C)
    check(exe[pe:pe + 4] == b"PE\0\0", "orvanthe.exe is not a PE file")
    symbols, count = struct.unpack_from("<II", exe, pe + 4 + 8)
    return symbols == 0 and count == 0


def main():
    build, version, arch, source = sys.argv[1:5]
    name = f"orvanthe-{version}-windows-{arch}"
    path = os.path.join(build, name + ".zip")
    if not os.path.isfile(path):
        print(f"FAIL: no {path}")
        return 1
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        check(all(n.startswith(name + "/") for n in names), f"not all in one folder {name}/")

        def read(member):
            try:
                return z.read(f"{name}/{member}")
            except KeyError:
                failures.append(f"no {member}")
                return b""

        readme = read("README.txt").decode("utf-8", "replace")
        check(BITS[arch] in readme and version in readme, f"README does not say {BITS[arch]} {version}")
        check("\r\n" in readme, "README has no CR LF line ends")
        for member, phrase in LICENCE_TEXTS:
            check(phrase.encode() in read(member), f"{member} lacks '{phrase}'")
        for media in sorted(os.listdir(os.path.join(source, "data"))):
            with open(os.path.join(source, "data", media), "rb") as f:
                check(read("data/" + media) == f.read(), f"data/{media} differs")

        exe = read("orvanthe.exe")
    if exe:
        check(pe_is_stripped(exe), "orvanthe.exe carries a symbol table")
        for windows, guid in GUIDS.items():
            check(guid.encode() in exe, f"manifest does not name Windows {windows}")
        for text in (b">PerMonitorV2, System<", b'level="asInvoker"', b">true</dpiAware>"):
            check(text in exe, f"manifest lacks {text.decode()}")
        for text in ("ProductName", "Orvanthe", "FileVersion", version):
            check(text.encode("utf-16-le") in exe, f"version resource lacks {text}")
        with open(os.path.join(source, "packaging/icons/orvanthe-256.png"), "rb") as f:
            check(f.read() in exe, "icon not in orvanthe.exe")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print(f"zip_check: {name}.zip passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
