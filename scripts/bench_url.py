#!/usr/bin/env python3
"""Runs the URL resolution benchmark (wapstack beside uriparser, one run) and
writes the ratio to docs/perf/url.md.

usage: scripts/bench_url.py [BUILD_DIR]   (default build-rel, a Release build)
"""
import json
import os
import platform
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def uriparser_version():
    try:
        return subprocess.run(["pkg-config", "--modversion", "liburiparser"], check=True,
                              capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        return ""


def build_type(build):
    try:
        with open(os.path.join(build, "CMakeCache.txt")) as f:
            for line in f:
                if line.startswith("CMAKE_BUILD_TYPE:"):
                    return line.split("=", 1)[1].strip() or "none"
    except OSError:
        pass
    return "unknown"


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-rel")
    binary = os.path.join(build, "bin", "bench_common_url")
    if not os.path.exists(binary):
        sys.exit("bench_url: %s not found; build a Release tree first:\n"
                 "  cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release\n"
                 "  cmake --build build-rel --target bench_common_url" % binary)
    run = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=9",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True)
    report = json.loads(run.stdout)
    per_resolution = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            assert b["time_unit"] == "ns"
            per_resolution[b["run_name"]] = b["cpu_time"] / b["pairs"]
    ours = per_resolution["BM_Resolve_wapstack"]
    theirs = per_resolution["BM_Resolve_uriparser"]
    ratio = theirs / ours
    ctx = report["context"]
    lines = [
        "## URL resolution (`bench/common_url`, `scripts/bench_url.py`)",
        "",
        "Written by scripts/bench_url.py from bench/common_url (one run, median of 9 interleaved",
        "repetitions). Each side splits the base and the reference, resolves and",
        "writes the result text, over the same pairs (the RFC 3986 section 5.4",
        "references and a few redirect-like URLs).",
        "",
        "| implementation | ns per resolution |",
        "|---|---|",
        "| wapstack `SVC_common_resolveURLChecked` | %.1f |" % ours,
        "| uriparser %s (parse both, `uriAddBaseUriExA`, `uriToStringA`) | %.1f |"
        % (uriparser_version(), theirs),
        "",
        "**uriparser time / wapstack time: %.2f** (goal: at least 1.00)." % ratio,
        "",
        "Machine: %s, %d CPUs at %s MHz; wapstack build type: %s."
        % (platform.machine(), ctx.get("num_cpus", 0), ctx.get("mhz_per_cpu", "?"),
           build_type(build)),
        "",
    ]
    out = os.path.join(ROOT, "docs", "perf", "url.md")
    os.makedirs(os.path.dirname(out), exist_ok=True)
    with open(out, "w") as f:
        f.write("\n".join(lines))
    print("uriparser/wapstack = %.2f (wapstack %.1f ns, uriparser %.1f ns); wrote %s"
          % (ratio, ours, theirs, os.path.relpath(out, ROOT)))


if __name__ == "__main__":
    main()
