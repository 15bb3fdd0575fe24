#!/usr/bin/env python3
"""The dispatch tables keep their names in the library: gpWAP_Event and one
gpWAP_StatFunN per event (0 to 28), each defined exactly once.

usage: tables_test.py NM LIBRARY
"""
import subprocess
import sys

EVENTS = 29


def main():
    nm, library = sys.argv[1], sys.argv[2]
    out = subprocess.run([nm, "--defined-only", library], capture_output=True, text=True, check=True).stdout
    defined = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[2].startswith("gpWAP_"):
            defined[parts[2]] = defined.get(parts[2], 0) + 1
    wanted = ["gpWAP_Event"] + ["gpWAP_StatFun%d" % n for n in range(EVENTS)]
    problems = ["%s: defined %d times" % (name, defined.get(name, 0)) for name in wanted if defined.get(name) != 1]
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
