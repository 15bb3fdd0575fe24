#!/usr/bin/env python3
"""Kannel's burst of held confirmed pushes, against Kannel itself: four
confirmed SI pushes are submitted to its PPG for 127.0.0.1 while no session
is open; Kannel holds them and sends them all at once, each under TID 0,
right after the next Connect from there, which `wap listen --session` makes.
Each push must be printed exactly once (nothing more within the 10 s after,
in which Kannel would resend one it had no Ack for), and Kannel's own log
(wapbox at the debug level) must show each push confirmed exactly once.

    test_burst_kannel.py WAP_BINARY WORK_DIR    (exit 77 when kannel cannot be installed)
"""

import json
import re
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402
import pap_push  # noqa: E402

PUSHES = 4


def si(n):
    return (b'<?xml version="1.0"?>\n'
            b'<!DOCTYPE si PUBLIC "-//WAPFORUM//DTD SI 1.0//EN" "http://www.wapforum.org/DTD/si.dtd">\n'
            b'<si><indication href="http://www.example.com/news/%d" si-id="news-%d" action="signal-medium">'
            b'Item %d</indication></si>\n' % (n, n, n))


def main():
    args = gateway.test_setup(sys.argv, "listen")
    if not args:
        return 77
    wap, work = args
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)
            print("FAIL:", what)

    with gateway.Gateway(work / "kannel", wapbox_log_level=0) as gw:
        for n in range(PUSHES):
            code, desc = pap_push.submit(gw.ppg_url, "127.0.0.1", si(n), "text/vnd.wap.si", confirmed=True)
            check(pap_push.accepted(code), "the PPG refused push %d: %d %s" % (n, code, desc))
        time.sleep(0.5)  # the PPG takes them in before the Connect comes
        listen = subprocess.run([wap, "listen", "--session", "--gateway", gw.address, "--count", str(PUSHES + 1),
                                 "--timeout", "10", "-v"], capture_output=True, text=True, timeout=60)
        time.sleep(0.5)  # the Disconnect reaches the log
        log = (gw.folder / "wapbox.log").read_text(errors="replace")

    lines = [json.loads(line) for line in listen.stdout.splitlines()]
    check(listen.returncode == 28, "wap listen: exit %d (28: no fifth push within 10 s)" % listen.returncode)
    ids = [line.get("si_id") for line in lines]
    check(sorted(ids) == ["news-%d" % n for n in range(PUSHES)], "pushes printed: %r" % ids)
    for line in lines:
        check(line.get("tid") == 0 and line.get("pduType") == 7 and line.get("via") == "session",
              "not a confirmed push of the session: %r" % line)
    # Kannel numbers its pushes 0.. (push id = its TID counter within WSP)
    # and logs the TR-Invoke.cnf of each it takes as confirmed.
    confirmed = re.findall(r"WSP\(tid/pid\): push (\d+)/\d+, state SERVER_PUSH_PUSHING, event TR-Invoke.cnf", log)
    check(sorted(confirmed) == [str(n) for n in range(PUSHES)], "Kannel confirmed pushes %r" % confirmed)
    check(log.count("push confirmation from OTA") == PUSHES,
          "%d push confirmations in Kannel's log" % log.count("push confirmation from OTA"))
    if failures:
        print(listen.stderr[-4000:])
    print("%d checks failed" % len(failures) if failures else "each held push arrived once and was confirmed once")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
