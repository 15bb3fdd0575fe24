#!/usr/bin/env python3
"""The fetch example of docs/api.md through a real gateway: Kannel on
loopback in front of the local origin, connectionless and over a session.
Run inside scripts/gateway.py, which exits 77 (skipped) when kannel cannot
be installed:

    gateway.py run --dir DIR -- fetch_kannel.py FETCH_BINARY
"""
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gateway  # noqa: E402

# (port, path, the status and content type lines on stderr, body or None)
CASES = [
    (9200, "/wml", "status 200\ncontent type text/vnd.wap.wml\n", gateway.WML_PAGE),
    (9201, "/wml", "status 200\ncontent type text/vnd.wap.wml\n", gateway.WML_PAGE),
    (9201, "/redirect", "status 200\ncontent type text/vnd.wap.wml\n", gateway.WML_PAGE),
    (9201, "/big/5000", "status 200\ncontent type text/plain\n", gateway.big_body(5000)),
    (9200, "/nothing", "status 404\ncontent type text/plain\n", None),
]


def main():
    fetch, address, origin = sys.argv[1], os.environ["WAP_GATEWAY"], os.environ["WAP_ORIGIN"]
    failures = 0
    for port, path, report, body in CASES:
        p = subprocess.run([fetch, address, str(port), origin + path], capture_output=True, timeout=60)
        err = p.stderr.decode(errors="replace")
        ok = p.returncode == 0 and err == report and (body is None or p.stdout == body)
        print("%s %d %s" % ("ok  " if ok else "FAIL", port, path))
        if not ok:
            failures += 1
            print("  exit status %d, %d body bytes, stderr:\n%s" % (p.returncode, len(p.stdout), err))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
