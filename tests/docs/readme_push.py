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
from test_push_kannel import kannel_dropped_push, udp_bound  # noqa: E402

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


class Folder:
    """What kannel_dropped_push needs of a gateway: the folder of its logs."""

    def __init__(self, folder):
        self.folder = Path(folder)


def run(words):
    """One command of the example: its completed process, or None when it
    outlived 60 s (killed)."""
    try:
        return subprocess.run(words, cwd=REPO, capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None


def run_listen(words, submission, gw, log_from):
    """The example's `wap listen --session`, after the command that submitted
    the confirmed push it waits for (the log of wapbox had log_from bytes
    before it). When Kannel's own log says it aborted a session of its own
    with that push ("Can't handle event. Aborting session.", seen now and
    then on a loaded machine, before the client has even connected), the
    push is lost inside Kannel, not by the client: it is submitted again,
    twice at most, as tests/gateway/test_push_kannel.py does."""
    p = None
    for attempt in range(3):
        if attempt:
            print("note: Kannel aborted its session with the confirmed push; pushed again")
            time.sleep(3)
            log_from = wapbox_log_size(gw)
            subprocess.run(submission, cwd=REPO, capture_output=True, timeout=60)
        time.sleep(0.2)  # Kannel logs the abort just after it accepted the push
        if kannel_dropped_push(gw, log_from):
            continue
        p = run(words)
        if (p is not None and p.stdout.strip()) or not kannel_dropped_push(gw, log_from):
            return p
    return p


def wapbox_log_size(gw):
    try:
        return (gw.folder / "wapbox.log").stat().st_size
    except OSError:
        return 0


def main():
    readme, wap = Path(sys.argv[1]), sys.argv[2]
    address, ppg = os.environ["WAP_GATEWAY"], os.environ["WAP_PPG"]
    gw = Folder(os.environ["WAP_GATEWAY_DIR"])
    commands, shown = example(readme)
    runs = [put_in(c, wap, address, ppg) for c in commands if c and "gateway.py" not in " ".join(c)]
    problems = []
    background = None
    previous, log_from = None, 0
    for words in runs:
        if words[-1] == "&":
            background = subprocess.Popen(words[:-1], cwd=REPO, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            deadline = time.monotonic() + 10
            while not udp_bound(address, 2948) and time.monotonic() < deadline and background.poll() is None:
                time.sleep(0.02)
            continue
        if words[1] == "listen" and background is None:
            p = run_listen(words, previous, gw, log_from)
        else:
            log_from = wapbox_log_size(gw)
            p = run(words)
        previous = words
        if p is None:
            problems.append("%s: no answer within 60 s" % " ".join(words))
            continue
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
