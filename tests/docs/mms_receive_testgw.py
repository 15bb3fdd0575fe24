#!/usr/bin/env python3
"""The MMS example of docs/api.md against our own test gateway
(wapgw_serve): an M-Notification.ind pushed in the example's session (as
Kannel pushes it), its message fetched from the gateway's origin and the
MMSC there answered. The example must print exactly the lines below and
end by itself.

    mms_receive_testgw.py MMS_RECEIVE_BINARY WAPGW_SERVE_BINARY
"""
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tools"))
from served_gateway import ServedGateway  # noqa: E402

URL = "http://origin.test/mms/1"
NOTIFICATION = (bytes.fromhex("8c82 98") + b"NT-1\0" + bytes.fromhex("8d92 8a80 8e0200 3b 8805 8103 093a80 83") +
                URL.encode() + b"\0")
WANT = ["notification NT-1: " + URL,
        "retrieved RT-1, 20 bytes",
        "  text/plain: hi",
        "answered m-notifyresp-ind with NT-1"]


def main():
    example, serve = sys.argv[1], sys.argv[2]
    with ServedGateway(serve) as gw:
        if not gw.address:
            print("wapgw_serve did not start")
            return 1
        run = subprocess.Popen([example, gw.address, "http://origin.test/mmsc"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
        deadline = time.monotonic() + 30
        while gw.tell("mmspush " + NOTIFICATION.hex()) != "done":  # until the example's session is there
            if time.monotonic() > deadline:
                run.kill()
                print("the example's session never came")
                return 1
            time.sleep(0.05)
        out, err = run.communicate(timeout=60)
    if run.returncode != 0 or out.splitlines() != WANT:
        print("exit status %d\n--- printed\n%s--- wanted\n%s\n--- stderr\n%s" %
              (run.returncode, out, "\n".join(WANT), err))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
