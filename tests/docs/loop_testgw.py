#!/usr/bin/env python3
"""The event loop example of docs/api.md against two of our own test
gateways (wapgw_serve, each on a 127.0.0.N of its own): three pages through
them at once, a confirmed push on a session of one gateway and a
connectionless push from the other to the example's listener. Every line
the example prints must be there, in any order, and it must end by itself.

    loop_testgw.py LOOP_BINARY WAPGW_SERVE_BINARY
"""
import socket
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from served_gateway import ServedGateway  # noqa: E402

SI = (Path(__file__).resolve().parents[2] / "samples" / "push" / "si_news.wbxml").read_bytes()


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    loop, serve = sys.argv[1], sys.argv[2]
    a, b = ServedGateway(serve), ServedGateway(serve)
    try:
        if not a.address or not b.address:
            print("wapgw_serve did not start")
            return 1
        port = free_udp_port()
        small, big = "http://origin.test/small", "http://origin.test/big/20000"
        run = subprocess.Popen([loop, "-p", str(port), "-n", "2", a.address, small, b.address, big, b.address, small],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        # The confirmed push goes to the session the gateway heard from last:
        # once there is one, the example listens already (it listens first).
        deadline = time.monotonic() + 30
        while b.tell("push " + SI.hex()) != "done":
            if time.monotonic() > deadline:
                print("no session reached the second gateway")
                run.kill()
                return 1
            time.sleep(0.05)
        a.tell("cpush %d %s" % (port, SI.hex()))
        out, err = run.communicate(timeout=90)
    finally:
        a.close()
        b.close()
    want = sorted([
        "%s via %s: status 200, 6 bytes" % (small, a.address),
        "%s via %s: status 200, 20000 bytes" % (big, b.address),
        "%s via %s: status 200, 6 bytes" % (small, b.address),
        "push from %s: application/vnd.wap.sic, %d bytes" % (a.address, len(SI)),
        "push from %s: application/vnd.wap.sic, %d bytes" % (b.address, len(SI)),
    ])
    got = sorted(out.splitlines())
    if run.returncode != 0 or got != want:
        print("exit status %d\n--- printed\n%s\n--- wanted\n%s\n--- stderr\n%s" %
              (run.returncode, "\n".join(got), "\n".join(want), err))
        return 1
    print("ok: %d lines" % len(got))
    return 0


if __name__ == "__main__":
    sys.exit(main())
