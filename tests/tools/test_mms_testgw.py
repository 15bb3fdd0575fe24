#!/usr/bin/env python3
"""`wap mms fetch` and `wap mms send` against our own test gateway
(wapgw_serve): a message fetched by its URL as given (an escape and a
space in it), answered immediately or deferred, written with -o; replies
that are not the message and a 404, each an error in words with exit 1;
an M-Send.req answered by its M-Send.conf.

    test_mms_testgw.py WAP_BINARY WAPGW_SERVE_BINARY WORK_DIR
"""

import json
import subprocess
import sys
from pathlib import Path

from served_gateway import ServedGateway

MESSAGE = bytes.fromhex("8c84985254 2d3100 8d92 85045f5e1000 8483 6869".replace(" ", ""))


def main():
    wap, serve, work = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    work.mkdir(parents=True, exist_ok=True)
    gw = ServedGateway(serve)
    address = gw.address
    if not address:
        print("wapgw_serve did not start")
        return 1
    base, mmsc = "http://origin.test", "http://origin.test/mmsc"
    saved = work / "message.mms"
    part = work / "note.txt"
    part.write_text("hello")
    failures = []

    def answer(tid, kind):
        return {"type": kind, "transactionId": tid, "answered": True}

    cases = [
        # (name, arguments after the action, exit status, what the JSON must hold, words on stderr)
        ("fetched and answered", ["fetch", "--mmsc", mmsc, "--transaction-id", "NT-1", base + "/mms/a%2bb c"], 0,
         {"result": "ok", "replyStatus": 200, "answer": answer("NT-1", "m-notifyresp-ind")}, None),
        ("deferred, then acknowledged", ["fetch", "--mmsc", mmsc, "--deferred", "-o", str(saved), base + "/mms/1"], 0,
         {"result": "ok", "answer": answer("RT-1", "m-acknowledge-ind")}, None),
        ("fetched without an answer", ["fetch", base + "/mms/1"], 0, {"result": "ok", "answer": None}, None),
        ("a page that is no message", ["fetch", "--mmsc", mmsc, base + "/small"], 1,
         {"result": "wrong reply", "message": None, "answer": None}, "the reply is not the MMS PDU it should be"),
        ("not found", ["fetch", base + "/missing"], 1, {"result": "failure status", "replyStatus": 404},
         "the gateway answered 404"),
        ("sent", ["send", "--mmsc", mmsc, "--to", "+358401234567/TYPE=PLMN", "--transaction-id", "ST-1", str(part)], 0,
         {"result": "ok", "mmsStatus": "Ok"}, None),
    ]
    try:
        for name, args, status, holds, words in cases:
            r = subprocess.run([wap, "mms", args[0], "--gateway", address, "-m", "20"] + args[1:],
                               capture_output=True, timeout=60)
            try:
                line = json.loads(r.stdout)
            except ValueError:
                line = {}
            err = r.stderr.decode(errors="replace")
            ok = r.returncode == status and all(line.get(k) == v for k, v in holds.items())
            ok = ok and (err == "" if words is None else err.startswith("wap: ") and words in err and
                         err.count("\n") == 1)
            if not ok:
                failures.append("%s: exit %d, %r, stderr %r" % (name, r.returncode, r.stdout[:300], err))
        if saved.read_bytes() != MESSAGE:
            failures.append("-o wrote %r" % saved.read_bytes())
        sent = json.loads(subprocess.run([wap, "mms", "send", "--gateway", address, "--mmsc", mmsc, "--to", "a@b",
                                          "--transaction-id", "ST-2", str(part)], capture_output=True).stdout)
        ids = [f.get("value") for f in sent["message"]["fields"] if f["name"] == "X-Mms-Transaction-ID"]
        if ids != ["ST-2"]:
            failures.append("the M-Send.conf read back has ids %r" % ids)
    finally:
        gw.close()
    for f in failures:
        print("FAIL", f)
    print("%d cases, %d failed" % (len(cases) + 2, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
