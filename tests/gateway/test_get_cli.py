#!/usr/bin/env python3
"""`wap get` without a real gateway: usage errors exit 2 with one "wap: "
line; a name that does not resolve exits 6; a gateway that never answers
exits 28 once the time limit has passed (in both modes); one that aborts the
Connect exits 7; -u USER without a terminal exits 2.

    test_get_cli.py WAP_BINARY WORK_DIR     (exit 77 when `wap get` is not built)
"""

import socket
import subprocess
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gateway  # noqa: E402


class Responder:
    """UDP 9200 and 9201 on one loopback address: silent, or answering every
    WTP Invoke with a provider Abort."""

    def __init__(self, abort):
        # Bound under the gateways' startup lock: a Kannel starting in
        # another test at the same moment must not pick this address.
        self.address, self.socks = gateway.bind_free_address((9200, 9201))
        self.abort, self.stop = abort, False
        for s in self.socks:
            s.settimeout(0.1)
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        wtp = self.socks[1]
        while not self.stop:
            try:
                data, peer = wtp.recvfrom(2048)
            except socket.timeout:
                continue
            if self.abort and len(data) >= 3 and (data[0] >> 3) & 0x0F == 1:
                tid = ((data[1] << 8) | data[2]) ^ 0x8000
                wtp.sendto(bytes([0x20, tid >> 8, tid & 0xFF, 0x01]), peer)

    def close(self):
        self.stop = True
        self.thread.join()
        for s in self.socks:
            s.close()


def main():
    wap, work = sys.argv[1], Path(sys.argv[2])
    if "wap get" not in subprocess.run([wap, "--help"], capture_output=True, text=True).stdout:
        print("skipped: this build of wap has no client (wap get)")
        return 77
    work.mkdir(parents=True, exist_ok=True)
    url = "http://127.0.0.1/x"
    silent = Responder(abort=False)
    aborting = Responder(abort=True)
    cases = [
        ([], 2, "usage: wap get"),
        (["--port", "80", url], 2, "--port must be 9200 or 9201"),
        (["-u", "u", "--password"], 2, "option '--password' needs a value"),
        (["--password", "p", url], 2, "--password goes with -u/--user"),
        (["--type", "text/plain", url], 2, "--type goes with -d/--data"),
        (["-H", "no colon", url], 2, "--header takes one 'Name: value'"),
        (["--sdu-size", "0", url], 2, "--sdu-size takes 1 to 524288"),
        (["-m", "0", url], 2, "--max-time takes seconds"),
        (["--max-redirs", "x", url], 2, "--max-redirs takes a count"),
        (["-d", "@" + str(work / "missing.txt"), url], 2, "cannot read"),
        (["--bogus", url], 2, "unknown option '--bogus'"),
        (["-Q", url], 2, "unknown option '-Q'"),
        ([url, url], 2, "one URL only"),
        (["-u", "user", "--gateway", silent.address, url], 2, "no terminal to ask for the password"),
        # A name with an empty label fails without asking a name server.
        (["--gateway", "no..such.gateway", url], 6, "cannot resolve the gateway 'no..such.gateway'"),
        (["--gateway", silent.address, "-m", "0.5", url], 28, "no answer to the Connect from the gateway"),
        (["--gateway", silent.address, "--connectionless", "-m", "0.5", url], 28, "no reply from the gateway"),
        (["--gateway", silent.address, "-s", "-m", "0.5", url], 28, None),
        (["--gateway", aborting.address, url], 7, "was not established"),
    ]
    failures = 0
    try:
        for args, want_exit, want_text in cases:
            # A session of its own: no controlling terminal to ask a password on.
            p = subprocess.run([wap, "get"] + args, capture_output=True, text=True, timeout=30,
                               stdin=subprocess.DEVNULL, start_new_session=True)
            ok_text = (p.stderr == "") if want_text is None else \
                (p.stderr.startswith("wap: ") and want_text in p.stderr and p.stderr.count("\n") == 1)
            if p.returncode != want_exit or not ok_text or p.stdout:
                failures += 1
                print("FAIL: wap get %s: exit %d, stderr %r, stdout %r (expected exit %d and %r)" % (
                    " ".join(args), p.returncode, p.stderr, p.stdout[:80], want_exit, want_text))
    finally:
        silent.close()
        aborting.close()
    print("%d passed, %d failed" % (len(cases) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
