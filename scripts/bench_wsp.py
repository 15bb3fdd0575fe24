#!/usr/bin/env python3
"""Runs the WSP codec benchmark and writes docs/perf/wsp.md.

Usage: scripts/bench_wsp.py [BUILD_DIR]   (default build-rel, a Release build)
The benchmark target is built first. Ratios compare each codec operation
with memcpy of the same bytes, measured in the same run.
"""
import json
import os
import platform
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-rel")
OUT = os.path.join(ROOT, "docs", "perf", "wsp.md")


def main():
    if not os.path.exists(os.path.join(BUILD, "CMakeCache.txt")):
        subprocess.check_call(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"])
    subprocess.check_call(["cmake", "--build", BUILD, "-j6", "--target", "bench_wsp"])
    raw = subprocess.check_output([os.path.join(BUILD, "bin", "bench_wsp"), "--benchmark_format=json",
                                   "--benchmark_min_time=0.5", "--benchmark_repetitions=3",
                                   "--benchmark_report_aggregates_only=true"])
    data = json.loads(raw)
    runs = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            runs[b["run_name"]] = b

    def rate(name):
        return runs[name]["items_per_second"], runs[name]["bytes_per_second"]

    memcpy_block = rate("BM_MemcpyReplyBlock")[1]
    memcpy_set = rate("BM_MemcpyHeader2")[1]
    rows = [
        ("Reply block, fnWSP_DecodeHttpHeader with a response record", "BM_DecodeReplyBlock_WithResponse",
         memcpy_block, "allocs_per_field"),
        ("Reply block, fnWSP_DecodeHttpHeader list only", "BM_DecodeReplyBlock_ListOnly", memcpy_block,
         "allocs_per_field"),
        ("Reply block walked field by field, SVC_wsp_decodeHttpHeader", "BM_DecodeFields", memcpy_block,
         "allocs_per_field"),
        ("Reply block read by the header grammar's walker (every field, no records)", "BM_WalkReplyBlock",
         memcpy_block, "allocs_per_field"),
        ("gppWAP_Header2, fnWSP_EncodeHttpHeader", "BM_EncodeHeader2", memcpy_set, "allocs_per_set"),
    ]
    block = int(runs["BM_DecodeReplyBlock_WithResponse"]["block_bytes"])
    set_bytes = int(runs["BM_EncodeHeader2"]["set_bytes"])
    ctx = data["context"]
    lines = [
        "## WSP header codec (`bench/wsp`, `scripts/bench_wsp.py`)",
        "",
        "Written by scripts/bench_wsp.py from one run of `bin/bench_wsp` of a Release build (source `bench/wsp/bench_wsp.cpp`; median of 3 repetitions).",
        "",
        f"Machine: {platform.machine()}, {ctx.get('num_cpus')} CPUs at {ctx.get('mhz_per_cpu')} MHz; "
        f"load average at the start {', '.join('%.2f' % x for x in ctx.get('load_avg', []))}.",
        f"Reply block: {block} bytes, 14 headers (Content-Type with a charset, Date, Last-Modified, Expires, "
        "Content-Length, two Cache-Control, Etag, Content-Location, Server, Via and two textual headers). "
        f"Encoded gppWAP_Header2: {set_bytes} bytes in 15 items.",
        "",
        "| Operation | per second | MB/s | memcpy of the same bytes, MB/s | ratio to memcpy | allocations |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for title, name, base, counter in rows:
        items, bps = rate(name)
        allocs = runs[name].get(counter, 0.0)
        unit = "per field" if counter == "allocs_per_field" else "per set"
        lines.append(f"| {title} | {items:,.0f} | {bps / 1e6:,.1f} | {base / 1e6:,.0f} | 1 : {base / bps:,.0f} "
                     f"| {allocs:.2f} {unit} |")
    lines += [
        "",
        "Allocations: one heap block per record (a WspHeaderField with its name and value areas, one per",
        "parameter, one WspHeaderItem per kept header or encoded entry); the response record's strings are",
        "one copy each. Encoding makes one block per item (a list header is split on the stack).",
        "The walker reads every field by its grammar into spans of the block and allocates nothing.",
        "With a response record the walk also formats Last-Modified as an HTTP date (the C library's",
        "calendar functions), which accounts for most of the difference to the list-only walk.",
        "",
    ]
    with open(OUT, "w") as f:
        f.write("\n".join(lines))
    print("\n".join(lines))


if __name__ == "__main__":
    main()
