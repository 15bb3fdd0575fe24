#!/usr/bin/env python3
"""Writes the manual page of a command-line tool from the help it prints.

Runs `TOOL --help`, then `TOOL NAME --help` for every subcommand that the
help lists as "TOOL NAME ..." and keeps the answers of those that exit 0. The
help text is read as plain paragraphs:
  - "usage: ..." on the first line gives SYNOPSIS;
  - the first paragraph gives DESCRIPTION (its first clause the NAME line);
  - a line "heading:" alone opens a section, its indented lines are entries:
    an entry line followed by lines indented deeper is a term and its text;
  - a paragraph "Some words: text" opens a section named by those words;
  - every other paragraph stays a paragraph.

usage: gen_manpage.py --name wap --version 0.1.0 --output wap.1 -- [EMULATOR...] TOOL
"""
import argparse
import pathlib
import re
import subprocess
import sys


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def run_help(command):
    result = subprocess.run(command + ["--help"], capture_output=True, text=True)
    return result.stdout if result.returncode == 0 and result.stdout.strip() else None


def paragraphs(text):
    block = []
    for line in text.rstrip().splitlines():
        if line.strip():
            block.append(line.rstrip())
        elif block:
            yield block
            block = []
    if block:
        yield block


def indent(line):
    return len(line) - len(line.lstrip())


def entries(lines):
    """Indented lines: a term with its text below it (indented deeper) or
    beside it (after two spaces), or a line of its own."""
    out = []
    i = 0
    while i < len(lines):
        term = lines[i].strip()
        j = i + 1
        while j < len(lines) and indent(lines[j]) > indent(lines[i]):
            j += 1
        beside = re.match(r"^(\S.*?)\s{2,}(\S.*)$", term)
        if j > i + 1:
            out += [".TP", ".B", roff(term), roff(" ".join(l.strip() for l in lines[i + 1:j]))]
        elif beside:
            out += [".TP", ".B", roff(beside.group(1)), roff(beside.group(2))]
        else:
            out += [".IP", roff(term)]
        i = j
    return out


SECTION_HEADING = re.compile(r"^([A-Za-z][A-Za-z ]{0,30}):$")
LEAD_HEADING = re.compile(r"^([A-Z][a-z]+(?: [a-z]+){0,2}): (.*)$")


def body(text, section):
    """Roff for a help text without its usage line. `section` is the macro
    for headings (.SH on the page, a bold line inside a subcommand)."""
    out = []
    for block in paragraphs(text):
        first = block[0]
        heading = SECTION_HEADING.match(first) if indent(first) == 0 else None
        lead = LEAD_HEADING.match(first) if indent(first) == 0 else None
        if heading:
            out += section(heading.group(1))
            out += entries(block[1:])
        elif indent(first) > 0:
            out += entries(block)
        elif lead:
            out += section(lead.group(1))
            out += [roff(" ".join([lead.group(2)] + [l.strip() for l in block[1:]]))]
        else:
            out += [".PP", roff(" ".join(l.strip() for l in block))]
    return out


def split_usage(text, name):
    lines = text.splitlines()
    if lines and lines[0].lower().startswith("usage:"):
        return lines[0].split(":", 1)[1].strip(), "\n".join(lines[1:])
    return name, text


def subcommands(text, name):
    found = []
    for m in re.finditer(rf"^\s+{re.escape(name)}\s+([A-Za-z0-9][\w-]*)", text, re.M):
        if m.group(1) not in found:
            found.append(m.group(1))
    return found


def page(name, version, command):
    main = run_help(command)
    if main is None:
        sys.exit(f"gen_manpage.py: {' '.join(command)} --help failed")
    synopsis, rest = split_usage(main, name)
    blocks = list(paragraphs(rest))
    summary = " ".join(l.strip() for l in blocks[0]) if blocks else name
    summary = re.split(r"[:.]", summary, maxsplit=1)[0]
    words = synopsis.split(None, 1)
    out = [f'.TH {name.upper()} 1 "" "wapstack {version}" "User Commands"',
           ".SH NAME", f"{roff(name)} \\- {roff(summary)}",
           ".SH SYNOPSIS", ".B", roff(words[0])]
    if len(words) > 1:
        out.append(roff(words[1]))
    out += [".SH DESCRIPTION"]
    out += body(rest, lambda h: [f".SH {roff(h.upper())}"])
    details = []
    for sub in subcommands(main, name):
        text = run_help(command + [sub])
        if text is None:
            continue
        usage, sub_rest = split_usage(text, f"{name} {sub}")
        details += [f".SS {roff(name)} {roff(sub)}", ".PP", ".B", roff(usage)]
        details += body(sub_rest, lambda h: [".PP", ".B", roff(h)])
    if details:
        out += [".SH COMMAND DETAILS"] + details
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--name", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    out = pathlib.Path(args.output)
    out.parent.mkdir(parents=True, exist_ok=True)
    out.write_text(page(args.name, args.version, args.command))
    return 0


if __name__ == "__main__":
    sys.exit(main())
