#!/usr/bin/env python3
"""Runs the MMS PDU benchmark and writes docs/perf/mms.md.

Usage: scripts/bench_mms.py [BUILD_DIR]   (default build-rel, a Release build)
The benchmark target is built first. Each decode or encode is set beside
memcpy of the same bytes, and the decode of the 300 KB M-Retrieve.conf
beside the time the same bytes take to arrive through the stack on
loopback (the test gateway over a WSP session), all measured in the same
run; allocations are counted through the library's allocation seam.
"""
import json
import os
import subprocess
import sys

import perf_area

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-rel")


def main():
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        subprocess.check_call(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"])
    subprocess.check_call(["cmake", "--build", BUILD, "-j6", "--target", "bench_mms"])
    load = perf_area.load_average()
    raw = subprocess.check_output([os.path.join(BUILD, "bin", "bench_mms"), "--benchmark_format=json",
                                   "--benchmark_min_time=0.5", "--benchmark_repetitions=3",
                                   "--benchmark_report_aggregates_only=true"])
    data = json.loads(raw)
    runs = {b["run_name"].replace("/real_time", ""): b for b in data["benchmarks"]
            if b.get("aggregate_name") == "median"}

    def ns(name):
        return runs[name]["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[runs[name]["time_unit"]]

    retrieve = int(runs["BM_DecodeRetrieve300K"]["pdu_bytes"])
    notification = int(runs["BM_DecodeNotification"]["pdu_bytes"])
    rows = [
        (f"Decode of an M-Retrieve.conf of {retrieve:,} bytes (headers, 4 parts located, SMIL and UTF-16 text "
         "converted to UTF-8)", "BM_DecodeRetrieve300K", "BM_MemcpyRetrieve300K"),
        (f"Decode of an M-Notification.ind of {notification} bytes", "BM_DecodeNotification",
         "BM_MemcpyNotification"),
        ("Encode of an M-Send.req with a 100 KB part (MB/s of the part's bytes)", "BM_EncodeSendReq100K",
         "BM_Memcpy100K"),
    ]
    lines = [
        "## MMS PDUs (`bench/mms`, `scripts/bench_mms.py`)",
        "",
        f"Written by scripts/bench_mms.py from one run of `bin/bench_mms` of a Release build at commit "
        f"{perf_area.commit()} (source `bench/mms/bench_mms.cpp`; median of 3 repetitions).",
        "",
        f"Machine: {perf_area.describe(load)}.",
        "",
        "| Operation | time per PDU | MB/s | memcpy of the same bytes | memcpy / operation | allocations per PDU |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for title, name, base in rows:
        allocs = runs[name].get("allocs_per_pdu")
        lines.append(f"| {title} | {ns(name) / 1e3:,.2f} µs | {runs[name]['bytes_per_second'] / 1e6:,.0f} | "
                     f"{ns(base) / 1e3:,.3f} µs | {ns(base) / ns(name):.2f} | "
                     f"{'%.0f' % allocs if allocs is not None else '—'} |")
    encode = ns("BM_Memcpy100K") / ns("BM_EncodeSendReq100K")
    allocs = max(runs[n]["allocs_per_pdu"] for n in ("BM_DecodeRetrieve300K", "BM_DecodeNotification"))
    decode = ns("BM_DecodeRetrieve300K")
    lines += [
        "",
        f"Goals: at most two allocations per decoded PDU ({allocs:.0f}: {'met' if allocs <= 2 else 'not met'}); "
        f"encode of the send-req at least 0.5 × memcpy of its bytes ({encode:.2f} ×: "
        f"{'met' if encode >= 0.5 else 'not met'}).",
        "",
        "A decode reads the PDU twice, first to count its fields, parts, warnings and the UTF-8 of its texts,",
        "then to fill the one block it allocates; the texts are converted in both passes, which is most of",
        "the time of the 300 KB message (its JPEG and WBMP are only located).",
        "",
    ]
    if "BM_ArriveRetrieve300K" in runs:
        arrive, whole = ns("BM_ArriveRetrieve300K"), ns("BM_RetrieveTransaction300K")
        share = 100 * decode / arrive
        lines += [
            "### The same message through the stack",
            "",
            f"The {retrieve:,}-byte M-Retrieve.conf served by the test gateway (`wapgw::UdpGateway`, a thread "
            "of the benchmark on 127.0.0.N) over a WSP session on loopback, in 1,400-byte segments in groups",
            "of 3, each group acknowledged (`bench/client`'s segmented result); a new gateway and session for "
            "each run.",
            "",
            "| figure | time per message | MB/s |",
            "|---|---:|---:|",
            f"| its arrival: a GET read with `SVC_wsp_getData` | {arrive / 1e3:,.0f} µs | "
            f"{runs['BM_ArriveRetrieve300K']['bytes_per_second'] / 1e6:,.1f} |",
            f"| the retrieval: `SVC_mms_startRetrieve`, the GET and the decode (`SVC_mms_run`) | {whole / 1e3:,.0f} µs | "
            f"{runs['BM_RetrieveTransaction300K']['bytes_per_second'] / 1e6:,.1f} |",
            f"| its decode (above) | {decode / 1e3:,.2f} µs | |",
            "",
            f"Goal: decoding the message costs under 1 % of its arrival ({share:.2f} %: "
            f"{'met' if share < 1 else 'not met'}): the arrival takes {arrive / decode:,.0f} times the decode. The "
            "retrieval does the arrival's",
            "work and the decode; what the two differ by is within the noise between runs on this shared",
            "machine, so the decode's own time is what is set against the arrival.",
            "",
        ]
    perf_area.write("mms", "\n".join(lines))


if __name__ == "__main__":
    main()
