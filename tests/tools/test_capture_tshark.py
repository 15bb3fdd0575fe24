#!/usr/bin/env python3
"""`wap get --capture` through a real gateway (Kannel), `wap capture2pcap`,
then tshark: no malformed packet and no warning, the PDUs of the session in
order, between the documented ends.

    test_capture_tshark.py WAP_BINARY WORK_DIR
exits 77 (skipped) when tshark or kannel is not there, or `wap get` is not built.
"""
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts"))
import gateway  # noqa: E402


def tshark(*args):
    return subprocess.run(["tshark", "-2"] + list(args), capture_output=True, text=True, timeout=60).stdout


def main():
    wap, work = str(Path(sys.argv[1]).resolve()), Path(sys.argv[2]).resolve()
    reason = gateway.skip_reason(wap, programs=["tshark"])
    if reason:
        print("skipped:", reason)
        return 77
    work.mkdir(parents=True, exist_ok=True)
    failures = []
    # (name, get options, capture2pcap options, WTP PDU types, WSP PDU types, the gateway's port)
    sessions = [
        ("session, a segmented reply", [], [], [1, 2, 3, 1, 2, 6, 6, 3, 3, 1], [0x01, 0x02, 0x40, 0x04, 0x05], 9201),
        ("connectionless", ["--connectionless"], ["--port", "9200"], [], [0x40, 0x04], 9200),
    ]
    with gateway.Gateway(work / "kannel") as gw, gateway.Origin(work / "kannel" / "origin.log") as origin:
        for name, get_options, options, wtp, wsp, port in sessions:
            folder = work / name.split(",")[0]
            folder.mkdir(exist_ok=True)
            (folder / "WapSim1.bin").unlink(missing_ok=True)
            got = subprocess.run([wap, "get", "--capture", "--gateway", gw.address, "-H", "Accept: */*"] +
                                 get_options + [origin.url + "/big/3000"], cwd=folder, capture_output=True,
                                 timeout=60)
            pcap = folder / "capture.pcap"
            conv = subprocess.run([wap, "capture2pcap"] + options + [str(folder / "WapSim1.bin"), str(pcap)],
                                  capture_output=True, text=True)
            if got.returncode or got.stdout != gateway.big_body(3000) or conv.returncode:
                failures.append("%s: get %d, capture2pcap %d %s" % (name, got.returncode, conv.returncode,
                                                                   conv.stderr))
                continue
            flagged = tshark("-r", str(pcap), "-Y", "_ws.malformed || _ws.expert.severity >= warning",
                             "-T", "fields", "-e", "frame.number", "-e", "_ws.expert.message")
            rows = [line.split("\t") for line in tshark(
                "-r", str(pcap), "-T", "fields", "-E", "occurrence=f", "-e", "ip.src", "-e", "udp.srcport",
                "-e", "ip.dst", "-e", "udp.dstport", "-e", "wtp.pdu_type", "-e", "wsp.pdu_type").splitlines()]
            got_wtp = [int(r[4], 16) for r in rows if r[4]]
            got_wsp = [int(r[5], 16) for r in rows if r[5]]
            ends = {(r[0], r[1], r[2], r[3]) for r in rows}
            # The gateway's address is the tool's default gateway, as `wap get` has it.
            want_ends = {("10.0.0.2", "49152", "127.0.0.1", str(port)), ("127.0.0.1", str(port), "10.0.0.2", "49152")}
            ok = not flagged.strip() and got_wtp == wtp and got_wsp == wsp and ends == want_ends
            if not ok:
                failures.append("%s: flagged %r, WTP %s, WSP %s, ends %s" % (
                    name, flagged, got_wtp, [hex(x) for x in got_wsp], ends))
            print("%s %s (%d packets)" % ("ok  " if ok else "FAIL", name, len(rows)))
    for f in failures:
        print("FAIL:", f)
    print("%d passed, %d failed" % (len(sessions) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
