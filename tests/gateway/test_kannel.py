#!/usr/bin/env python3
"""The local gateway itself: Kannel started from our configuration answers raw
connectionless WSP requests for the origin's pages, and every process it
started is gone afterwards, also when the runner is terminated or killed.

    test_kannel.py WORK_DIR       (exit 77 when kannel cannot be installed)
"""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402
import wsp_probe as wsp  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().split(") ", 1)[1][0] == "Z"
    except FileNotFoundError:
        return True


def wait_gone(pids, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if all(gone(p) for p in pids):
            return True
        time.sleep(0.05)
    return False


def fetch(host, datagram):
    reply = wsp.request(host, datagram, 9200, 15)
    check(reply is not None, "no reply to %r" % datagram[:40])
    return reply


def requests_through(gw, origin):
    host, url = gw.address, origin.url
    alive = wsp.wait_alive(host)
    check(alive is not None, "kannel:alive")

    # (what, datagram, HTTP status, content type or None, body or None)
    cases = [
        ("wml as text", wsp.get_pdu(2, url + "/wml", wsp.accept_header(0x08)),
         200, "text/vnd.wap.wml", gateway.WML_PAGE),
        ("5000 bytes", wsp.get_pdu(3, url + "/big/5000"), 200, "text/plain", gateway.big_body(5000)),
        ("60000 bytes in one datagram", wsp.get_pdu(4, url + "/big/60000"),
         200, "text/plain", gateway.big_body(60000)),
        ("redirect", wsp.get_pdu(5, url + "/redirect"), 302, None, None),
        ("challenge", wsp.get_pdu(6, url + "/auth"), 401, None, None),
        ("credentials", wsp.get_pdu(7, url + "/auth", wsp.accept_header() + wsp.authorization_header("user", "pass")),
         200, "text/plain", b"authorized"),
        ("wrong password", wsp.get_pdu(8, url + "/auth", wsp.accept_header() + wsp.authorization_header("user", "nope")),
         401, None, None),
        ("not found", wsp.get_pdu(9, url + "/nothing"), 404, None, None),
        ("post echo", wsp.post_pdu(10, url + "/echo", b"name=value&x=1\n"), 200, "text/plain", b"name=value&x=1\n"),
    ]
    for what, datagram, status, ctype, body in cases:
        reply = fetch(host, datagram)
        if reply is None:
            continue
        check(reply.status == status, "%s: status %d, expected %d" % (what, reply.status, status))
        if ctype is not None:
            check(reply.content_type == ctype, "%s: content type %s" % (what, reply.content_type))
        if body is not None:
            check(reply.body == body, "%s: body of %d bytes differs" % (what, len(reply.body)))
        if what == "redirect":
            check(reply.text_header(0x1C) == "/wml", "redirect: Location %r" % reply.text_header(0x1C))
        if what == "challenge":
            auth = [v for n, v in reply.fields() if n == 0x2D]
            check(auth == [b"\x06\x80test\x00"], "challenge: WWW-Authenticate %r" % auth)

    wmlc = fetch(host, wsp.get_pdu(11, url + "/wml", wsp.accept_header(0x14)))
    if wmlc is not None:
        check(wmlc.content_type == "application/vnd.wap.wmlc" and wmlc.body[:1] in (b"\x01", b"\x02", b"\x03"),
              "wml compiled: %s %r" % (wmlc.content_type, wmlc.body[:4]))


def in_process(work):
    gw = gateway.Gateway(work / "direct")
    with gw, gateway.Origin(work / "direct" / "origin.log") as origin:
        print("gateway on %s ready after %.2f s; origin %s" % (gw.address, gw.ready_seconds, origin.url))
        pids = gw.pids()
        requests_through(gw, origin)
    check(wait_gone(pids, 10), "processes left after stop: %s" % pids)
    codes = (gw.wapbox.returncode, gw.bearerbox.returncode)
    check(-signal.SIGKILL not in codes, "SIGTERM was not enough, exit statuses %s" % (codes,))
    check(gateway.udp_free(gw.address, (9200, 9201)), "UDP 9200/9201 still bound on %s" % gw.address)


def runner_ended_by(sig, work):
    """`gateway.py run` ended by a signal while its command runs stops the gateway."""
    folder = work / ("runner-%d" % sig)
    folder.mkdir(parents=True, exist_ok=True)
    info = folder / "info"
    info.unlink(missing_ok=True)
    script = 'echo "$WAP_GATEWAY $$ $WAP_GATEWAY_PIDS" > "%s.tmp" && mv "%s.tmp" "%s" && exec sleep 60' % (
        info, info, info)
    runner = subprocess.Popen([sys.executable, str(REPO / "scripts" / "gateway.py"), "run",
                               "--dir", str(folder), "--", "sh", "-c", script])
    try:
        deadline = time.monotonic() + 40
        while not info.exists() and runner.poll() is None and time.monotonic() < deadline:
            time.sleep(0.05)
        if not info.exists():
            check(False, "runner (signal %d) did not start its command" % sig)
            return
        address, command_pid, *pids = info.read_text().split()
        pids = [int(p) for p in pids]
        check(len(pids) == 2, "gateway process ids %r" % pids)
        runner.send_signal(sig)
        runner.wait(30)
        check(wait_gone(pids), "signal %d: gateway processes left: %s" % (sig, pids))
        if sig != signal.SIGKILL:
            check(wait_gone([int(command_pid)], 10), "signal %d: the command was left running" % sig)
        check(gateway.udp_free(address, (9200, 9201)), "signal %d: UDP ports still bound" % sig)
        try:
            os.kill(int(command_pid), signal.SIGKILL)
        except ProcessLookupError:
            pass
    finally:
        if runner.poll() is None:
            runner.kill()
            runner.wait()


def main():
    work = Path(sys.argv[1]).resolve()
    gateway.exit_on_signals()
    try:
        gateway.ensure_kannel()
    except gateway.Unavailable as e:
        print("skipped:", e)
        return 77
    in_process(work)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        runner_ended_by(sig, work)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
