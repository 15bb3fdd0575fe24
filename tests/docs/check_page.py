#!/usr/bin/env python3
"""docs/api.md against the examples it shows.

    check_page.py PAGE sources
        every block after a line <!-- file: PATH --> holds exactly the file
        PATH (relative to the page's folder), and every file of the page's
        examples/ folder is shown so;
    check_page.py PAGE run --cwd DIR --key WORD -- COMMAND...
        every "$ " line of a console block that names WORD is run with
        COMMAND in place of the words up to WORD, in DIR; it must exit 0 and
        print exactly the lines that follow it in the block (its standard
        error is passed through).
"""
import argparse
import re
import shlex
import subprocess
import sys
from pathlib import Path

FENCE = re.compile(r"^```(\w*)\n(.*?)^```\n", re.M | re.S)
FILE_MARK = re.compile(r"<!-- file: (\S+) -->\n$")


def blocks(text):
    """(language, body, the text before the block) for each fenced block."""
    for m in FENCE.finditer(text):
        yield m.group(1), m.group(2), text[:m.start()]


def check_sources(page):
    text = page.read_text(encoding="utf-8")
    shown, problems = set(), []
    for _, body, before in blocks(text):
        mark = FILE_MARK.search(before)
        if not mark:
            continue
        path = page.parent / mark.group(1)
        shown.add(path.resolve())
        if not path.is_file():
            problems.append(f"{mark.group(1)}: no such file")
        elif path.read_text(encoding="utf-8") != body:
            problems.append(f"{mark.group(1)}: the page shows another text than the file")
    for path in sorted((page.parent / "examples").rglob("*")):
        if path.is_file() and path.resolve() not in shown:
            problems.append(f"{path.relative_to(page.parent)}: not shown on the page")
    return problems


def console_runs(text, key):
    """(words after KEY, expected output) for each "$ " line naming KEY."""
    for language, body, _ in blocks(text):
        if language != "console":
            continue
        lines = body.splitlines(keepends=True)
        for i, line in enumerate(lines):
            if not line.startswith("$ "):
                continue
            words = shlex.split(line[2:])
            if key not in words:
                continue
            output = []
            for following in lines[i + 1:]:
                if following.startswith("$ "):
                    break
                output.append(following)
            yield words[words.index(key) + 1:], "".join(output)


def check_runs(page, cwd, key, command):
    problems, runs = [], 0
    for args, expected in console_runs(page.read_text(encoding="utf-8"), key):
        runs += 1
        # The program's stderr is passed on, for the test's failure patterns.
        p = subprocess.run(command + args, cwd=cwd, stdout=subprocess.PIPE, timeout=120)
        out = p.stdout.decode("utf-8", errors="replace")
        if p.returncode != 0 or out != expected:
            problems.append(f"{key} {shlex.join(args)}: exit status {p.returncode}\n"
                            f"--- printed\n{out}--- the page shows\n{expected}---")
    if runs == 0:
        problems.append(f"no console line of the page runs {key}")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page", type=Path)
    sub = parser.add_subparsers(dest="mode", required=True)
    sub.add_parser("sources")
    run = sub.add_parser("run")
    run.add_argument("--cwd", type=Path, required=True)
    run.add_argument("--key", required=True)
    run.add_argument("command", nargs="+")
    a = parser.parse_args()
    if a.mode == "sources":
        problems = check_sources(a.page)
    else:
        problems = check_runs(a.page, a.cwd, a.key, a.command)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
