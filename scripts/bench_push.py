#!/usr/bin/env python3
"""Runs bench_push (our SI, SL and CO parsers beside libwbxml2's WBXML parser
over the same bytes, in one run) and writes the ratios to docs/perf/push.md.

  scripts/bench_push.py [BUILD_DIR] [--runs N]   default build-rel (a Release build), 9
"""
import argparse
import json
import pathlib
import subprocess
import sys

import perf_area

root = pathlib.Path(__file__).resolve().parent.parent
GOAL = 10.0  # documents per second, times libwbxml2's
DOCS = (("SI", "si_dates_0: href, si-id, created, si-expires, text"),
        ("SL", "sl_variant_notable: https://www. href with a .org/ suffix, action"),
        ("CO", "co_both_notable: an invalidate-object and an invalidate-service"))


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default=str(root / "build-rel"))
    parser.add_argument("--runs", type=int, default=9)
    args = parser.parse_args()
    exe = pathlib.Path(args.build_dir) / "bin" / "bench_push"
    if not exe.exists():
        sys.exit(f"bench_push: build it first (cmake --build {args.build_dir} --target bench_push)")
    machine = perf_area.describe()
    # The machine is shared: the whole benchmark runs several times, so that
    # both sides of each ratio are measured within a second or so of each
    # other, and the page keeps the median of the per-run ratios.
    samples = []
    for _ in range(args.runs):
        run = subprocess.run([str(exe), "--benchmark_format=json", "--benchmark_min_time=0.3"],
                             capture_output=True, text=True, check=True)
        samples.append({b["name"]: b["items_per_second"] for b in json.loads(run.stdout)["benchmarks"]})

    rows = []
    for kind, doc in DOCS:
        ours = median(r[f"BM_wapstack_{kind}"] for r in samples)
        peer = median(r[f"BM_libwbxml2_{kind}"] for r in samples)
        ratios = sorted(r[f"BM_wapstack_{kind}"] / r[f"BM_libwbxml2_{kind}"] for r in samples)
        ratio = median(ratios)
        rows.append(f"| {kind} | {doc} | {ours / 1e6:.2f} M/s | {peer / 1e6:.2f} M/s | {ratio:.1f}x | "
                    f"{ratios[0]:.1f} to {ratios[-1]:.1f} | {'met' if ratio >= GOAL else 'not met'} |")

    text = "\n".join([
        "## Push parsing (`bench/push`, `scripts/bench_push.py`)",
        "",
        f"Machine: {machine}; Release build.",
        f"{args.runs} runs of the whole benchmark one after another, each measuring every row on both",
        "sides (0.3 s a benchmark, not pinned to a CPU): the rates are medians of the runs, the ratio",
        "is the median of the per-run ratios, the range the lowest and the highest of them.",
        "",
        "Documents parsed per second, each parse giving the record and its strings (and freeing",
        "them), beside libwbxml2 0.11's WBXML parser run with no content handler over the same",
        "bytes (parser creation included, as each document needs one). Documents are generated",
        f"fixtures from tests/push/fixtures. Goal: {GOAL:.0f}x.",
        "",
        "| document | fixture | wapstack | libwbxml2 | ratio | range | goal |",
        "|---|---|---|---|---|---|---|",
        *rows,
        "",
        "Allocation per parse is the record and its strings only (SI 4 blocks, SL 2, CO 3), each",
        "string sized and then copied once; malloc and free of those blocks are about two fifths",
        "of the instructions of a CO parse under callgrind. The URI prefixes are copied with a",
        "fixed size each: a copy of variable length this short is compiled to `rep movsq`, whose",
        "start-up on this processor cost more than the rest of the URI.",
        "",
    ])
    perf_area.write("push", text)


if __name__ == "__main__":
    main()
