#!/usr/bin/env python3
"""A client session that outlives its gateway: Kannel is killed and started
again on the same address and ports under a live session, held by one
client instance (session_client). The new Kannel aborts the old session's
Get (user, DISCONNECT: -11); the session then says it has ended (state 0),
a new Get fails at once with -16 without reaching the gateway, and
SVC_wsp_exit + SVC_wsp_begin on the same instance carry a 100 KB page exact.

    test_session_end_kannel.py SESSION_CLIENT WORK_DIR    (exit 77 when kannel cannot be installed)
"""

import sys

from client_driver import gateway, run_with_kannel


def restart_under_session(client, gw, origin, work):
    failures = []

    def check(ok, what):
        if not ok:
            failures.append(what)

    body = work / "body"
    page = gateway.big_body(100000)
    big, small = origin.url + "/big/100000", origin.url + "/big/1000"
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
    return failures


if __name__ == "__main__":
    sys.exit(run_with_kannel(restart_under_session))
