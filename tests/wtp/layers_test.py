#!/usr/bin/env python3
"""The layers of src/ include only the layers below them.

Every `#include "FOLDER/file.h"` of a file under src/LAYER must name LAYER
itself or a folder the table lets it use. The client stack in particular:
WDP and WTP are records of their own and include nothing of the WSP client
above them (its instance reaches them through their upcalls), and WTP uses
WDP alone below it.

usage: layers_test.py SOURCE_DIR
"""
import pathlib
import re
import sys

# layer: the folders its files may include besides its own.
ALLOWED = {
    "common": {"wapstack"},
    "i18n": {"common", "wapstack"},
    "push": {"i18n", "common", "wapstack"},
    "wsp/codec": {"common", "wapstack"},
    "wdp": {"common", "wapstack"},
    "wtp": {"wdp", "common", "wapstack"},
    "bridge": {"push", "wsp/codec", "i18n", "common", "wapstack"},
    "wsp/client": {"wtp", "wdp", "wsp/codec", "push", "bridge", "i18n", "common", "wapstack"},
    "mms": {"wsp/codec", "i18n", "common", "wapstack"},  # the client only through wapstack/client.h
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def layer_of(path, src):
    rel = path.relative_to(src).as_posix()
    for layer in sorted(ALLOWED, key=len, reverse=True):
        if rel.startswith(layer + "/"):
            return layer
    return None


def main():
    src = pathlib.Path(sys.argv[1]) / "src"
    problems = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h", ".c"):
            continue
        layer = layer_of(path, src)
        if layer is None:
            problems.append(f"{path.relative_to(src)}: a folder the layer table does not know")
            continue
        for included in INCLUDE.findall(path.read_text(encoding="utf-8")):
            folder = included.rsplit("/", 1)[0] if "/" in included else layer
            if folder == layer or folder in ALLOWED[layer]:
                continue
            problems.append(f"{path.relative_to(src)}: includes {included}, above or beside {layer}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
