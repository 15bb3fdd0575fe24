#!/usr/bin/env python3
"""`wap listen --session` keeps its session up against our own test gateway
(wapgw_serve): a confirmed push arrives in the session, the gateway ends the
session (a Disconnect), the tool says so on standard error and connects
again by itself; the gateway refuses its first two Connects, so it tries
again after 1 s and then 2 s; the next push arrives in the new session.

    test_listen_testgw.py WAP_BINARY WAPGW_SERVE_BINARY
"""

import json
import queue
import subprocess
import sys
import threading
import time
from pathlib import Path

from served_gateway import ServedGateway

SI = (Path(__file__).resolve().parents[2] / "samples" / "push" / "si_news.wbxml").read_bytes()


def lines_of(stream):
    """A queue that receives the stream's lines as they come (None at its end)."""
    q = queue.Queue()

    def pump():
        for line in stream:
            q.put(line.rstrip("\n"))
        q.put(None)
    threading.Thread(target=pump, daemon=True).start()
    return q


def wait_line(q, seen, want, seconds=30):
    """The first line of q containing want, keeping every line read in seen."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            line = q.get(timeout=deadline - time.monotonic())
        except queue.Empty:
            break
        if line is None:
            break
        seen.append(line)
        if want in line:
            return line
    return None


def main():
    wap, serve = sys.argv[1], sys.argv[2]
    gw = ServedGateway(serve)
    address, tell = gw.address, gw.tell
    if not address:
        print("wapgw_serve did not start")
        return 1

    listen = subprocess.Popen([wap, "listen", "--session", "--gateway", address, "--count", "2", "--timeout", "30"],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    out, err = lines_of(listen.stdout), lines_of(listen.stderr)
    printed, said, failures = [], [], []
    try:
        deadline = time.monotonic() + 20
        while tell("push " + SI.hex()) != "done" and time.monotonic() < deadline:
            time.sleep(0.05)  # until the tool's Connect has come
        if not wait_line(out, printed, '"via":"session"'):
            failures.append("the first push did not arrive")
        tell("refuse 2")
        tell("disconnect")
        for message in ("ended the session; connecting again", "(error -16); trying again in 1 s",
                        "(error -16); trying again in 2 s"):
            if not wait_line(err, said, message):
                failures.append("no message %r" % message)
        if not wait_line(err, said, "open again"):
            failures.append("no message that the session is open again")
        tell("push " + SI.hex())
        if not wait_line(out, printed, '"via":"session"'):
            failures.append("the push after the reconnection did not arrive")
        try:
            status = listen.wait(20)
        except subprocess.TimeoutExpired:
            listen.kill()
            status = listen.wait()
        if status != 0:
            failures.append("exit status %d" % status)
        hrefs = [json.loads(line).get("href") for line in printed]
        if hrefs != ["http://www.example.com/d0"] * 2:
            failures.append("printed %r" % printed)
        if not all(line.startswith("wap: ") for line in said):
            failures.append("messages %r" % said)
    finally:
        if listen.poll() is None:
            listen.kill()
        gw.close()
    for f in failures:
        print("FAIL", f)
    print("stderr:", said)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
