#!/usr/bin/env python3
"""`wap get` against our own test gateway (tests/support/wapgw, served by
wapgw_serve on 127.0.0.N): the default session mode with a 100 KB page to a
file, -i, the redirect loop ending at --max-redirs in both modes, -f on 404,
-u with good and bad credentials, and a connectionless reply too large for
one datagram.

    test_get_testgw.py WAP_BINARY WAPGW_SERVE_BINARY WORK_DIR
"""

import subprocess
import sys
from pathlib import Path

from served_gateway import ServedGateway


def pattern(n):
    out, i = bytearray(), 0
    while len(out) < n:
        out += b"%06u:%04x:line\n" % (i, i & 0xFFFF)
        i += 1
    return bytes(out[:n])


def main():
    wap, serve, work = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    gw = ServedGateway(serve)
    address = gw.address
    if not address:
        print("wapgw_serve did not start")
        return 1
    base = "http://origin.test"
    failures = []
    try:
        out = work / "big.txt"
        cases = [
            # (name, options, path, exit status, standard output, check of the file or None)
            ("session 100 KB to a file", ["-o", str(out)], "/big/100000", 0, b"",
             lambda: out.read_bytes() == pattern(100000)),
            ("-i", ["-i"], "/small", 0, b"WSP 200 OK\nContent-Type: text/plain\n\nhello\n", None),
            ("redirect loop on a session", ["--max-redirs", "5"], "/loop", 47, b"", None),
            ("redirect loop connectionless", ["--connectionless", "--max-redirs", "5"], "/loop", 47, b"", None),
            ("-f on 404", ["-f"], "/missing", 22, b"", None),
            ("good credentials", ["-u", "user:pass"], "/auth", 0, b"secret\n", None),
            ("refused credentials with -f", ["-f", "-u", "user:wrong"], "/auth", 22, b"", None),
            ("connectionless reply above one datagram", ["--connectionless"], "/big/20000", 56, b"", None),
            ("connectionless", ["--connectionless"], "/small", 0, b"hello\n", None),
            # -m is the connectionless request's deadline: a lost request is
            # sent again within it, and one never answered ends as curl's 28.
            ("connectionless request lost once", ["--connectionless", "-m", "4"], "/lost-once", 0, b"hello\n", None),
            ("connectionless without an answer", ["--connectionless", "-m", "2"], "/silent", 28, b"", None),
        ]
        for name, options, path, status, stdout, check in cases:
            r = subprocess.run([wap, "get", "-s", "-S", "-m", "20", "--gateway", address] + options + [base + path],
                               capture_output=True, timeout=60)
            ok = r.returncode == status and r.stdout == stdout and (check is None or check())
            if not ok:
                failures.append("%s: exit %d, stdout %r, stderr %r" % (name, r.returncode, r.stdout[:120], r.stderr))
    finally:
        gw.close()
    for f in failures:
        print("FAIL", f)
    print("%d cases, %d failed" % (len(cases), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
