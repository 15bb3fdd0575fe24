#!/usr/bin/env python3
"""Runs bench_common_textenc and writes the ratios to docs/perf/textenc.md.

Usage: scripts/bench_textenc.py [BUILD_DIR]   (default build-rel, a Release build)

Every codec runs in the same process and run, on the same 1 MB of random bytes.
A ratio is wapstack's throughput over the peer's: above 1 means wapstack is faster.
"""
import json
import os
import subprocess
import sys

import perf_area

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-rel")
    binary = os.path.join(build, "bin", "bench_common_textenc")
    if not os.path.exists(binary):
        sys.exit("no %s: configure with -DCMAKE_BUILD_TYPE=Release and build bench_common_textenc" % binary)
    machine = perf_area.describe()
    run = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True)
    results = json.loads(run.stdout)
    rate = {}
    for b in results["benchmarks"]:
        if b.get("aggregate_name") == "median":
            rate[b["run_name"].replace("BM_", "")] = b["bytes_per_second"] / 1e6

    lines = [
        "## Base64 (`bench/common_textenc`, `scripts/bench_textenc.py`)",
        "",
        "Machine: %s; Release build." % machine,
        "",
        "Written by scripts/bench_textenc.py from one run of bench_common_textenc "
        "(median of 5 repetitions). 1 MB of random bytes; MB/s counts "
        "the raw bytes. wapstack writes and reads 76-character lines with CR LF; OpenSSL's "
        "EVP_EncodeBlock/EVP_DecodeBlock work on unbroken text; libb64 breaks lines at 72.",
        "",
        "| Operation | wapstack MB/s | OpenSSL MB/s | libb64 MB/s | vs OpenSSL | vs libb64 |",
        "|---|---|---|---|---|---|",
    ]
    verdicts = []
    for op in ("encode", "decode"):
        ours, ssl, b64 = rate["wapstack_" + op], rate["openssl_" + op], rate["libb64_" + op]
        lines.append("| %s | %.0f | %.0f | %.0f | %.2f | %.2f |" % (op, ours, ssl, b64, ours / ssl, ours / b64))
        verdicts.append("%s: %s libb64, %s 1.5x of OpenSSL" % (
            op, "at least as fast as" if ours >= b64 else "SLOWER than",
            "within" if ours * 1.5 >= ssl else "NOT within"))
    lines += ["", "Goal: at least as fast as libb64 and within 1.5x of OpenSSL.", ""]
    lines += ["- " + v for v in verdicts] + [""]
    perf_area.write("textenc", "\n".join(lines))


if __name__ == "__main__":
    main()
