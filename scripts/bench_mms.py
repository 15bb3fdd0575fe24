#!/usr/bin/env python3
"""Runs the MMS PDU benchmark and writes docs/perf/mms.md.

Usage: scripts/bench_mms.py [BUILD_DIR]   (default build-rel, a Release build)
The benchmark target is built first. Each decode or encode is set beside
memcpy of the same bytes, measured in the same run; allocations are counted
through the library's allocation seam.
"""
import json
import os
import platform
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-rel")
OUT = os.path.join(ROOT, "docs", "perf", "mms.md")


def main():
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        subprocess.check_call(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"])
    subprocess.check_call(["cmake", "--build", BUILD, "-j6", "--target", "bench_mms"])
    raw = subprocess.check_output([os.path.join(BUILD, "bin", "bench_mms"), "--benchmark_format=json",
                                   "--benchmark_min_time=0.5", "--benchmark_repetitions=3",
                                   "--benchmark_report_aggregates_only=true"])
    data = json.loads(raw)
    runs = {b["run_name"]: b for b in data["benchmarks"] if b.get("aggregate_name") == "median"}

    def ns(name):
        return runs[name]["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[runs[name]["time_unit"]]

    ctx = data["context"]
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
        "Written by scripts/bench_mms.py from one run of `bin/bench_mms` of a Release build (source "
        "`bench/mms/bench_mms.cpp`; median of 3 repetitions).",
        "",
        f"Machine: {platform.machine()}, {ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz; "
        f"load average at the start {', '.join('%.2f' % x for x in ctx.get('load_avg', []))}.",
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
    lines += [
        "",
        f"Goals: at most two allocations per decoded PDU ({allocs:.0f}: {'met' if allocs <= 2 else 'not met'}); "
        f"encode of the send-req at least 0.5 × memcpy of its bytes ({encode:.2f} ×: "
        f"{'met' if encode >= 0.5 else 'not met'}).",
        "",
        "A decode reads the PDU twice, first to count its fields, parts, warnings and the UTF-8 of its texts,",
        "then to fill the one block it allocates; the texts are converted in both passes, which is most of",
        "the time of the 300 KB message (its JPEG and WBMP are only located). The decode's time per PDU",
        f"above ({ns('BM_DecodeRetrieve300K') / 1e3:,.2f} µs for {retrieve:,} bytes) is the figure to set beside the time "
        "the same bytes take to arrive through the stack (`bench/client`'s segmented result).",
        "",
    ]
    with open(OUT, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
