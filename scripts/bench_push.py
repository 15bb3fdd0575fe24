#!/usr/bin/env python3
"""Runs bench_push (our SI, SL and CO parsers beside libwbxml2's WBXML parser
over the same bytes, in one run) and writes the ratios to docs/perf/push.md.

  scripts/bench_push.py [BUILD_DIR]      default build-rel (a Release build)
"""
import json
import pathlib
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build-rel"
exe = build / "bin" / "bench_push"
if not exe.exists():
    sys.exit(f"bench_push: build it first (cmake --build {build} --target bench_push)")
# The machine is shared: run the whole benchmark several times, so that both
# sides of each ratio see the same conditions, and keep the median ratio.
RUNS = 5
samples = []
for _ in range(RUNS):
    run = subprocess.run([str(exe), "--benchmark_format=json", "--benchmark_min_time=0.3"],
                         capture_output=True, text=True, check=True)
    samples.append({b["name"]: b["items_per_second"] for b in json.loads(run.stdout)["benchmarks"]})


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


rows = []
for kind, doc in (("SI", "si_dates_0: href, si-id, created, si-expires, text"),
                  ("SL", "sl_variant_notable: https://www. href with a .org/ suffix, action"),
                  ("CO", "co_both_notable: an invalidate-object and an invalidate-service")):
    ours = median(r[f"BM_wapstack_{kind}"] for r in samples)
    peer = median(r[f"BM_libwbxml2_{kind}"] for r in samples)
    ratio = median(r[f"BM_wapstack_{kind}"] / r[f"BM_libwbxml2_{kind}"] for r in samples)
    rows.append(f"| {kind} | {doc} | {ours / 1e6:.2f} M/s | {peer / 1e6:.2f} M/s | {ratio:.1f}x |")

text = "\n".join([
    "## Push parsing (bench/push)",
    "",
    "Documents parsed per second (medians of 5 runs of the whole benchmark; the ratio is",
    "the median of the per-run ratios), each parse giving the record and its",
    "strings, beside libwbxml2 0.11's WBXML parser run with no content handler over",
    "the same bytes (parser creation included, as each document needs one). Documents",
    "are generated fixtures from tests/push/fixtures. Goal: 10x.",
    "",
    "| document | fixture | wapstack | libwbxml2 | ratio |",
    "|---|---|---|---|---|",
    *rows,
    "",
    "Allocation per parse is the record and its strings only (SI 4 blocks, SL 2, CO 3);",
    "in UTF-8 documents each string is sized and then copied once. Under callgrind the",
    "allocator (malloc and free of those blocks) is about a third of the instructions",
    "of a CO parse, the part of the gap that the separately freed strings leave.",
    "",
])
out = root / "docs" / "perf" / "push.md"
out.parent.mkdir(parents=True, exist_ok=True)
out.write_text(text)
print(text)
