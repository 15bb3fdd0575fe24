#!/usr/bin/env python3
"""Checks that a shared library exports exactly the C API of the public headers.

Every function and data object declared with WAPSTACK_API in include/wapstack/
must be exported from the library, and nothing else may be (apart from the
linker's own symbols).

usage: check_exports.py INCLUDE_DIR LIBRARY
"""
import pathlib
import re
import subprocess
import sys

LINKER_SYMBOLS = {"_init", "_fini", "__bss_start", "_edata", "_end"}
# Entry points whose declarations come from <jni.h> rather than our headers.
PLATFORM_ENTRY_POINTS = {"JNI_OnLoad"}


def declared_names(include_dir):
    names = set()
    for header in sorted(pathlib.Path(include_dir).rglob("*.h")):
        text = header.read_text()
        text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
        text = re.sub(r"//[^\n]*", " ", text)
        for decl in re.finditer(r"\bWAPSTACK_API\b([^;{]*)", text):
            body = decl.group(1)
            line_start = text.rfind("\n", 0, decl.start()) + 1
            if text[line_start:decl.start()].lstrip().startswith("#"):
                continue
            # A function: the identifier before the first '(' (unless that
            # parenthesis opens a function-pointer declarator); data: the last
            # identifier before '[' or the end of the declaration.
            m = re.search(r"([A-Za-z_]\w*)\s*\((?!\s*\*)", body)
            if not m or re.match(r"[^(]*\(\s*\*", body):
                m = re.search(r"([A-Za-z_]\w*)\s*(\[[^\]]*\]\s*)*$", body.strip())
            if m:
                names.add(m.group(1))
    return names


def exported_names(library):
    out = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        # w/v: weak; u: GNU unique objects of inline libstdc++ templates.
        if len(parts) >= 3 and parts[1] not in ("w", "v", "u"):
            names.add(parts[2].split("@")[0])
    return names - LINKER_SYMBOLS - PLATFORM_ENTRY_POINTS


def main():
    include_dir, library = sys.argv[1], sys.argv[2]
    declared = declared_names(include_dir)
    exported = exported_names(library)
    missing = sorted(declared - exported)
    extra = sorted(exported - declared)
    for name in missing:
        print(f"declared but not exported: {name}")
    for name in extra:
        print(f"exported but not declared: {name}")
    print(f"{len(declared)} declared, {len(exported)} exported")
    return 1 if missing or extra else 0


if __name__ == "__main__":
    sys.exit(main())
