#!/usr/bin/env python3
"""Runs bench_i18n_perf and prints wapstack/ICU throughput ratios as a table.

usage: ratios.py BENCH_BINARY [--repetitions N]
Goal: decode ratio >= 2, encode ratio >= 1.
"""
import json
import subprocess
import sys
from collections import defaultdict
from statistics import median


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    reps = sys.argv[sys.argv.index("--repetitions") + 1] if "--repetitions" in sys.argv else "5"
    out = subprocess.run([sys.argv[1], "--benchmark_format=json", f"--benchmark_repetitions={reps}",
                          "--benchmark_min_time=0.05", "--benchmark_report_aggregates_only=false"],
                         check=True, capture_output=True, text=True).stdout
    speed = defaultdict(list)
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            speed[b["run_name"]].append(b["bytes_per_second"] / 1e6)
    rows = defaultdict(dict)
    for name, values in speed.items():
        direction, case, impl = name.split("/")
        rows[(direction, case)][impl] = median(values)
    print("| direction | case | wapstack MB/s | ICU MB/s | ratio | goal |")
    print("|---|---|---:|---:|---:|---:|")
    for (direction, case), r in rows.items():
        goal = 2.0 if direction == "decode" else 1.0
        ratio = r["wapstack"] / r["icu"]
        print(f"| {direction} | {case} | {r['wapstack']:.0f} | {r['icu']:.0f} | {ratio:.2f} |"
              f" {'met' if ratio >= goal else 'MISSED'} ({goal:g}) |")


if __name__ == "__main__":
    main()
