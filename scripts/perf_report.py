#!/usr/bin/env python3
"""Assembles docs/performance.md from the per-area results in docs/perf/.

Each benchmark driver (scripts/bench_*.py) writes docs/perf/<area>.md from one
run of its benchmark beside the named peers; this script puts them together.
"""
import pathlib

root = pathlib.Path(__file__).resolve().parent.parent
parts = sorted((root / "docs" / "perf").glob("*.md"))
out = ["# Performance", "",
       "Throughput ratios measured beside peer libraries in one run of each benchmark",
       "(machines are noisy: compare ratios, not absolute numbers). Regenerate an area",
       "with its `scripts/bench_<area>` driver, then run `scripts/perf_report.py`.", ""]
for part in parts:
    out.append(part.read_text().rstrip())
    out.append("")
(root / "docs" / "performance.md").write_text("\n".join(out))
print(f"docs/performance.md: {len(parts)} areas")
