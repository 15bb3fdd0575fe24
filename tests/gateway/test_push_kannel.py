#!/usr/bin/env python3
"""Pushes from a real push proxy gateway (Kannel's PPG) to `wap listen`: our
push initiator (scripts/pap_push.py) submits PAP requests; SI, SL and CO
arrive connectionless on UDP 2948 of the gateway's loopback address, and
again as confirmed pushes in a WSP session. What `wap listen` prints must be
the pushed documents, field by field; each confirmed push arrives once and
is acknowledged (Kannel resends nothing afterwards).

Kannel holds a confirmed push for an address until the next Connect from
there, so each is submitted first and its session opened after; nothing is
pushed connectionless to that address (127.0.0.1, where the sessions come
from) meanwhile.

    test_push_kannel.py WAP_BINARY WORK_DIR    (exit 77 when kannel cannot be installed)
"""

import json
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402
import pap_push  # noqa: E402

SI = (b'<?xml version="1.0"?>\n'
      b'<!DOCTYPE si PUBLIC "-//WAPFORUM//DTD SI 1.0//EN" "http://www.wapforum.org/DTD/si.dtd">\n'
      b'<si><indication href="http://www.example.com/news" si-id="news-1" action="signal-high" '
      b'created="2026-01-02T03:04:05Z">Breaking news</indication></si>\n')
SL = (b'<?xml version="1.0"?>\n'
      b'<!DOCTYPE sl PUBLIC "-//WAPFORUM//DTD SL 1.0//EN" "http://www.wapforum.org/DTD/sl.dtd">\n'
      b'<sl href="http://www.example.com/load" action="execute-high"/>\n')
# Kannel compiles SI and SL; a CO goes as WBXML already (this one invalidates
# http://www.a.example/1 and the service https://b.example.org/2).
CO = (REPO / "tests" / "push" / "fixtures" / "co" / "co_both_notable.wbxml").read_bytes()

SI_FIELDS = {"href": "http://www.example.com/news", "si_id": "news-1", "content": "Breaking news",
             "charset": 106, "created": 1767323045, "action": 8}
SL_FIELDS = {"href": "http://www.example.com/load", "content": "", "charset": 106, "action": 6}
CO_FIELDS = {"InvalidateObjectUri": "http://www.a.example/1", "InvalidateServiceUri": "https://b.example.org/2"}

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def udp_bound(address, port):
    """True once some socket is bound to address:port (read from /proc, nothing sent)."""
    want = "%08X:%04X" % (int.from_bytes(bytes(map(int, reversed(address.split(".")))), "big"), port)
    try:
        with open("/proc/net/udp") as f:
            return any(row.split()[1] == want for row in list(f)[1:])
    except OSError:
        return False


def listen(wap, args):
    return subprocess.Popen([wap, "listen"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def finish(proc, seconds):
    try:
        out, err = proc.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, err = proc.communicate()
        check(False, "wap listen did not end")
    return proc.returncode, [json.loads(line) for line in out.decode().splitlines()], err.decode(errors="replace")


def same(line, fields, what):
    for key, value in fields.items():
        check(line.get(key) == value, "%s: %s is %r, pushed %r" % (what, key, line.get(key), value))


def submit(gw, address, document, ctype, confirmed=False):
    code, desc = pap_push.submit(gw.ppg_url, address, document, ctype, confirmed)
    check(pap_push.accepted(code), "the PPG refused a push: %d %s" % (code, desc))


def connectionless(wap, gw):
    g = gw.address
    proc = listen(wap, ["--bind", g, "--allow", g, "--count", "3", "--timeout", "20"])
    deadline = time.monotonic() + 10
    while not udp_bound(g, 2948) and time.monotonic() < deadline and proc.poll() is None:
        time.sleep(0.02)
    check(udp_bound(g, 2948), "wap listen does not listen on %s:2948" % g)
    submit(gw, g, SI, "text/vnd.wap.si")
    submit(gw, g, SL, "text/vnd.wap.sl")
    submit(gw, g, CO, "application/vnd.wap.coc")
    status, lines, err = finish(proc, 30)
    check(status == 0 and len(lines) == 3, "connectionless: exit %d, %d lines, %s" % (status, len(lines), err))
    if len(lines) != 3:
        return
    for line, fields, ctype, what in ((lines[0], SI_FIELDS, "application/vnd.wap.sic", "SI"),
                                      (lines[1], SL_FIELDS, "application/vnd.wap.slc", "SL"),
                                      (lines[2], CO_FIELDS, "application/vnd.wap.coc", "CO")):
        same(line, fields, what)
        same(line, {"pduType": 6, "applicationId": None, "contentType": ctype, "source": g + ":9200",
                    "allowed": True, "via": "connectionless"}, what)
        check("error" not in line, "%s: %s" % (what, line.get("error")))
    check([line["tid"] for line in lines] == [0, 1, 2], "TID bytes %r" % [line["tid"] for line in lines])


def confirmed(wap, gw):
    # Kannel sends every confirmed push it holds for an address right after
    # the Connect, each with TID 0 (test_burst_kannel.py sends four at
    # once). Here one push per session, submitted before it, so that each
    # document type is checked on its own.
    g = gw.address
    pushed = ((SI, "text/vnd.wap.si", SI_FIELDS, "application/vnd.wap.sic"),
              (SL, "text/vnd.wap.sl", SL_FIELDS, "application/vnd.wap.slc"),
              (CO, "application/vnd.wap.coc", CO_FIELDS, "application/vnd.wap.coc"))
    for n, (document, ctype, fields, wsp_type) in enumerate(pushed):
        what = "confirmed " + wsp_type
        # The first time, one more push would come within 9 s had Kannel not
        # taken our Ack (it resends every 4 s): one line and the timeout are right.
        count, want = ("2", 28) if n == 0 else ("1", 0)
        for attempt in range(3):
            if n or attempt:
                # Measured: a Connect sent within a few milliseconds of the last
                # session's Disconnect gets no answer (0.2 s later it does), and
                # a push submitted 1 s after it was, on a loaded machine, taken
                # to the old session, which Kannel then aborted ("Can't handle
                # event") with the push (once in 12 runs; 3 s: none in 12).
                time.sleep(3)
            log_from = wapbox_log_size(gw)
            submit(gw, "127.0.0.1", document, ctype, confirmed=True)
            proc = listen(wap, ["--session", "--gateway", g, "--count", count, "--timeout", "9", "-v"])
            status, lines, err = finish(proc, 40)
            if lines or not kannel_dropped_push(gw, log_from):
                break
            # Kannel's own log says it aborted a session of its own with the
            # push in it (seen once under a loaded CI machine): not the
            # client's doing, so the push is submitted again.
            print("note: %s: Kannel aborted its old session with the push; pushed again" % what)
        check(status == want and len(lines) == 1, "%s: exit %d, %d lines" % (what, status, len(lines)))
        if lines:
            same(lines[0], fields, what)
            same(lines[0], {"pduType": 7, "tid": 0, "contentType": wsp_type, "source": g + ":9201",
                            "via": "session"}, what)
        check("Session Create OK" in err, "%s: no session" % what)
        # A resend finds the push's transaction waiting or gone: either way a line.
        for word in ("tid=0 again", "can't find machine", "the unfound event"):
            check(word not in err, "%s: Kannel resent it (%r in the diagnostics)" % (what, word))


def wapbox_log_size(gw):
    try:
        return (gw.folder / "wapbox.log").stat().st_size
    except OSError:
        return 0


def kannel_dropped_push(gw, log_from):
    """True when wapbox logged, since log_from, that it aborted one of its sessions."""
    try:
        with open(gw.folder / "wapbox.log", "rb") as f:
            f.seek(log_from)
            return b"Can't handle event. Aborting session." in f.read()
    except OSError:
        return False


def main():
    args = gateway.test_setup(sys.argv, "listen")
    if not args:
        return 77
    wap, work = args
    with gateway.Gateway(work / "kannel") as gw:
        connectionless(wap, gw)
        confirmed(wap, gw)
    print("%d checks failed" % len(failures) if failures else "every push arrived as pushed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
