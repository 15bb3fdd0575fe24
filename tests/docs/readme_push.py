#!/usr/bin/env python3
"""The README's push example through a real push proxy gateway: its
commands as the README has them, with the gateway's address, the PPG's URL
and the programs of this build put in, run from the repository's top, and
what the first `wap listen` prints against the line the README shows. Run
inside scripts/gateway.py, which plays the example's first command and
exits 77 (skipped) when kannel cannot be installed:

    gateway.py run --dir DIR -- readme_push.py README WAP_BINARY
"""
import json
import os
import re
import shlex
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "gateway"))
from test_push_kannel import udp_bound  # noqa: E402

EXAMPLE_ADDRESS = "127.0.0.5"


def example(readme):
    """The commands of the sh block that pushes with scripts/pap_push.py, and
    the line the README shows after the first push."""
    for block in re.findall(r"^```sh\n(.*?)^```\n", readme.read_text(), re.M | re.S):
        if "pap_push.py" in block:
            lines = block.splitlines()
            commands = [shlex.split(line, comments=True) for line in lines if not line.startswith("#")]
            shown = [line[2:] for line in lines if line.startswith("# {")]
            return commands, shown[0]
    raise SystemExit("no push example in %s" % readme)


def put_in(words, wap, address, ppg):
    """The example's words with this gateway and this build."""
    out = []
    for word in words:
        if word == "build/bin/wap":
            word = wap
        elif word == "python3":
            word = sys.executable
        word = re.sub(r"http://%s:PORT/wappush" % re.escape(EXAMPLE_ADDRESS), ppg, word)
        out.append(word.replace(EXAMPLE_ADDRESS, address))
    return out


def matches(line, shown):
    """The README's line with "..." for members it leaves out: each piece
    between them in order."""
    at = 0
    for piece in shown.split("..."):
        found = line.find(piece, at)
        if found < 0:
            return False
        at = found + len(piece)
    return True


def main():
    readme, wap = Path(sys.argv[1]), sys.argv[2]
    address, ppg = os.environ["WAP_GATEWAY"], os.environ["WAP_PPG"]
    commands, shown = example(readme)
    runs = [put_in(c, wap, address, ppg) for c in commands if c and "gateway.py" not in " ".join(c)]
    problems = []
    background = None
    for words in runs:
        if words[-1] == "&":
            background = subprocess.Popen(words[:-1], cwd=REPO, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 10
            while not udp_bound(address, 2948) and time.monotonic() < deadline and background.poll() is None:
                time.sleep(0.02)
            continue
        p = subprocess.run(words, cwd=REPO, capture_output=True, timeout=60)
        if p.returncode != 0:
            problems.append("%s: exit %d\n%s" % (" ".join(words), p.returncode, p.stderr.decode(errors="replace")))
        if background is not None:  # the push it waits for has gone out
            try:
                out, err = background.communicate(timeout=20)
            except subprocess.TimeoutExpired:
                background.kill()
                out, err = background.communicate()
            line = out.decode().strip()
            if background.returncode != 0 or not matches(line, shown):
                problems.append("the first wap listen: exit %d, printed %r, the README shows %r\n%s" % (
                    background.returncode, line, shown, err.decode(errors="replace")))
            background = None
        elif words[1] == "listen":
            pushed = [json.loads(text) for text in p.stdout.decode().splitlines()]
            if len(pushed) != 1 or pushed[0].get("via") != "session" or not matches(json.dumps(
                    pushed[0], separators=(",", ":")), shown.split(',"tid"')[0]):
                problems.append("wap listen --session printed %r" % pushed)
    for problem in problems:
        print("FAIL:", problem)
    print("the README's push example: %d commands, %d failed" % (len(runs), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
