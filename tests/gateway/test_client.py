#!/usr/bin/env python3
"""The client against a real gateway: `wap get` through Kannel to the local
origin, connectionless (9200) and over WTP sessions (9201), checking the
status line, the response fields and the body byte for byte.

    test_client.py WAP_BINARY WORK_DIR
exits 77 (skipped) when `wap get` is not built or kannel cannot be installed.
"""

import re
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "scripts"))
import gateway  # noqa: E402

WML = ["--header", "Accept: text/vnd.wap.wml"]
WMLC = ["--header", "Accept: application/vnd.wap.wmlc"]
AUTH = ["--user", "user", "--password", "pass"]
WRONG = ["--user", "user", "--password", "nope"]
REFUSED = {"wap": "authentication required: the credentials were refused"}  # the message line
DEFAULT_AGENT = "User-Agent: Velmora-VM2/1.0 UP.Browser/6.2.VELMORA MMP/1.0"


def cases(work):
    post_small = work / "post-small.txt"
    post_small.write_bytes(b"name=value&x=1\n")
    post_big = work / "post-big.txt"
    post_big.write_bytes(gateway.big_body(5000))
    # (name, port, options, path, exit status, HTTP status, expected fields, body check)
    # Expected fields are "Name: value" lines of stderr; values may name {origin}, the origin's base URL.
    # body check: bytes for equality, a str for "contains", a callable, or None.
    return [
        ("wml", 9200, [], "/wml", 0, 200, {"Content-Type": "text/vnd.wap.wml"}, gateway.WML_PAGE),
        ("wml compiled", 9200, WMLC, "/wml", 0, 200, {"Content-Type": "application/vnd.wap.wmlc"},
         lambda b: b[:1] in (b"\x01", b"\x02", b"\x03") and b"Hello from the origin" in b),
        ("5000 bytes", 9200, [], "/big/5000", 0, 200, {"Content-Type": "text/plain"}, gateway.big_body(5000)),
        ("default headers reach the origin", 9200, [], "/headers", 0, 200, {}, DEFAULT_AGENT),
        ("post", 9200, ["--post", str(post_small), "--type", "text/plain"], "/echo", 0, 200, {},
         b"name=value&x=1\n"),
        ("redirect not followed", 9200, [], "/redirect", 0, 302, {"Location": "/wml"}, b"moved\n"),
        ("challenge", 9200, [], "/auth", 0, 401, {}, b"who are you?\n"),
        ("credentials from the callback", 9200, AUTH, "/auth", 0, 200, {}, b"authorized"),
        ("wrong password from the callback", 9200, WRONG, "/auth", 1, None,
         {"wap": "authentication required: the credentials were refused (the retry limit ended the request)"}, None),
        ("not found", 9200, [], "/nothing", 0, 404, {}, b"not here\n"),

        ("session wml", 9201, WML, "/wml", 0, 200, {"Content-Type": "text/vnd.wap.wml"}, gateway.WML_PAGE),
        ("session 5000 bytes", 9201, [], "/big/5000", 0, 200, {}, gateway.big_body(5000)),
        ("session 60000 bytes, segmented", 9201, ["--sdu", "150000"], "/big/60000", 0, 200, {},
         gateway.big_body(60000)),
        ("session 60000 bytes above the SDU size", 9201, [], "/big/60000", 0, 502, {}, b""),
        ("session post, segmented invoke", 9201, ["--post", str(post_big), "--type", "text/plain"], "/echo",
         0, 200, {}, gateway.big_body(5000)),
        ("session redirect followed", 9201, WML, "/redirect", 0, 200, {"Location": "{origin}/wml"},
         gateway.WML_PAGE),
        ("session redirect loop", 9201, [], "/loop", 1, None, {"wap": "the redirect limit (20) ended the request"},
         None),
        ("session challenge", 9201, [], "/auth", 1, None,
         {"wap": "authentication required (give --user and --password)"}, None),
        ("session credentials", 9201, AUTH, "/auth", 0, 200, {}, b"authorized"),
        ("session wrong password", 9201, WRONG, "/auth", 1, None, REFUSED, None),
        ("session not found", 9201, [], "/nothing", 0, 404, {}, b"not here\n"),
        ("session compiled wml", 9201, WMLC, "/wml", 0, 200, {"Content-Type": "application/vnd.wap.wmlc"},
         lambda b: b[:1] in (b"\x01", b"\x02", b"\x03") and b"Hello from the origin" in b),
    ]


def run_case(wap, gw, origin, case):
    name, port, options, path, want_exit, want_status, fields, body = case
    cmd = [wap, "get", "--gateway", gw.address, "--port", str(port), "--timeout", "40"] + options + [origin.url + path]
    try:
        p = subprocess.run(cmd, capture_output=True, timeout=60)
    except subprocess.TimeoutExpired:
        return ["%s: wap get did not end" % name]
    err = p.stderr.decode(errors="replace")
    problems = []
    if p.returncode != want_exit:
        problems.append("exit status %d, expected %d" % (p.returncode, want_exit))
    if want_status is not None:
        m = re.search(r"^status (\d+) ", err, re.M)
        got = int(m.group(1)) if m else None
        if got != want_status:
            problems.append("status %s, expected %d" % (got, want_status))
    for field, value in fields.items():
        value = value.replace("{origin}", origin.url)
        if not re.search(r"^%s: %s$" % (re.escape(field), re.escape(value)), err, re.M):
            problems.append("no line '%s: %s'" % (field, value))
    out = p.stdout
    if isinstance(body, bytes) and out != body:
        problems.append("body of %d bytes, expected %d bytes%s" % (
            len(out), len(body), "" if len(out) != len(body) else " (contents differ)"))
    elif isinstance(body, str) and body.encode() not in out:
        problems.append("body lacks %r" % body)
    elif callable(body) and not body(out):
        problems.append("body %r" % out[:40])
    if problems:
        return ["%s (port %d): %s\n  command: %s\n  stderr: %s" % (
            name, port, "; ".join(problems), " ".join(cmd), err.strip().replace("\n", "\n          "))]
    return []


def main():
    wap, work = sys.argv[1], Path(sys.argv[2]).resolve()
    helptext = subprocess.run([wap, "--help"], capture_output=True, text=True).stdout
    if "wap get" not in helptext:
        print("skipped: this build of wap has no client (wap get)")
        return 77
    gateway.exit_on_signals()
    try:
        gateway.ensure_kannel()
    except gateway.Unavailable as e:
        print("skipped:", e)
        return 77
    work.mkdir(parents=True, exist_ok=True)
    failures = []
    gw = gateway.Gateway(work / "kannel")
    with gw, gateway.Origin(work / "kannel" / "origin.log") as origin:
        print("gateway %s, origin %s" % (gw.address, origin.url))
        for case in cases(work):
            problems = run_case(wap, gw, origin, case)
            print("%s %s (%d)" % ("FAIL" if problems else "ok  ", case[0], case[1]))
            failures += problems
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
