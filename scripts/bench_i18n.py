#!/usr/bin/env python3
"""Runs bench_i18n (decode and encode throughput of the charset converters
beside ICU and glibc iconv, on the same 1 MB texts, in one run) and writes
the ratios to docs/perf/i18n.md.

Usage: scripts/bench_i18n.py [BUILD_DIR]   (default: build-rel, a Release build)
"""
import json
import pathlib
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build-rel"
exe = build / "bin" / "bench_i18n"
if not exe.exists():
    subprocess.run(["cmake", "-S", str(root), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                   check=True)
    subprocess.run(["cmake", "--build", str(build), "-j6", "--target", "bench_i18n"], check=True)
out = subprocess.run([str(exe), "--benchmark_format=json", "--benchmark_min_time=0.5",
                      "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"],
                     check=True, capture_output=True, text=True).stdout
results = {}
for b in json.loads(out)["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    direction, charset, impl = b["run_name"].split("/")
    results[(direction, charset, impl)] = b["bytes_per_second"] / 1e6

copy = results[("copy", "memcpy", "memcpy")]
charsets = []
for (direction, charset, impl) in results:
    if direction != "copy" and charset not in charsets:
        charsets.append(charset)

lines = ["## Character sets (`bench/i18n`, `scripts/bench_i18n.py`)", "",
         "MB/s of charset-side bytes on about 1 MB of text per charset (Chinese text with ASCII",
         "words for GBK, GB2312, Big5, UTF-8 and UTF-16; Latin prose for ISO-8859-2 and",
         "windows-1252, the latter through `SVC_common_mbsToUtf8` / `SVC_common_utf8ToMbs`).",
         "Goal: decoders at least 2x ICU, encoders at least 1x ICU. memcpy of 1 MB: %.0f MB/s." % copy, "",
         "| direction | charset | wapstack | ICU | iconv | x ICU | x iconv | goal |",
         "|---|---|---:|---:|---:|---:|---:|---|"]
for direction in ("decode", "encode"):
    goal = 2.0 if direction == "decode" else 1.0
    for charset in charsets:
        w = results[(direction, charset, "wapstack")]
        icu = results[(direction, charset, "icu")]
        iconv = results.get((direction, charset, "iconv"))
        lines.append("| %s | %s | %.0f | %.0f | %s | %.2f | %s | %s |" % (
            direction, charset, w, icu, "%.0f" % iconv if iconv else "-", w / icu,
            "%.2f" % (w / iconv) if iconv else "-", "met" if w / icu >= goal else "not met"))
lines.append("")
target = root / "docs" / "perf" / "i18n.md"
target.parent.mkdir(parents=True, exist_ok=True)
target.write_text("\n".join(lines))
print("\n".join(lines))
