#!/usr/bin/env python3
"""A client session that outlives its gateway: Kannel is killed and started
again on the same address and ports under a live session, held by one
client instance (session_client). The new Kannel aborts the old session's
Get (user, DISCONNECT: -11); the session then says it has ended (state 0),
a new Get fails at once with -16 without reaching the gateway, and
SVC_wsp_exit + SVC_wsp_begin on the same instance carry a 100 KB page exact.

    test_session_end_kannel.py SESSION_CLIENT WORK_DIR    (exit 77 when kannel cannot be installed)
"""

import subprocess
import sys
import threading
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


class Client:
    """session_client: one command, one answer line (the words after the command's name)."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def ask(self, command, seconds=90):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = []
        reader = threading.Thread(target=lambda: answer.append(self.proc.stdout.readline()), daemon=True)
        reader.start()
        reader.join(seconds)
        if not answer or not answer[0]:
            raise RuntimeError("no answer to %r within %d s" % (command, seconds))
        return [int(w) for w in answer[0].split()[1:]]

    def get(self, url, path):
        """(length or code, milliseconds, body)"""
        n, ms = self.ask("get %s %s" % (url, path))
        return n, ms, path.read_bytes()

    def close(self):
        self.proc.stdin.close()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def main():
    program, work = sys.argv[1], Path(sys.argv[2]).resolve()
    reason = gateway.skip_reason()
    if reason:
        print("skipped:", reason)
        return 77
    work.mkdir(parents=True, exist_ok=True)
    body = work / "body"
    page = gateway.big_body(100000)
    gw = gateway.Gateway(work / "kannel")
    with gw, gateway.Origin(work / "kannel" / "origin.log") as origin:
        big, small = origin.url + "/big/100000", origin.url + "/big/1000"
        client = Client(program)
        try:
            check(client.ask("begin %s 9201" % gw.address) == [0], "no session with %s" % gw.address)
            n, _, got = client.get(big, body)
            check(n == len(page) and got == page, "before the restart: %d bytes" % n)

            address = gw.address
            gw.restart()
            check(gw.address == address, "restarted on %s, not %s" % (gw.address, address))
            n, _, _ = client.get(small, body)
            check(n == -11, "the Get of the old session: %d, expected -11 (aborted, DISCONNECT)" % n)
            check(client.ask("state") == [0], "the session still says it is connected")
            n, ms, _ = client.get(small, body)
            check(n == -16 and ms < 1000, "a Get on the ended session: %d after %d ms, expected -16 at once" % (n, ms))

            check(client.ask("exit") == [0], "exit")
            check(client.ask("begin %s 9201" % gw.address) == [0], "no new session after the restart")
            check(client.ask("state") == [2], "the new session is not connected")
            n, _, got = client.get(big, body)
            check(n == len(page) and got == page, "after reconnecting: %d bytes" % n)
        finally:
            client.close()
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
