#!/usr/bin/env python3
"""Assembles docs/performance.md from the per-area results in docs/perf/.

Each benchmark driver (scripts/bench_*) writes docs/perf/<area>.md from one
run of its benchmark beside the named peers; this script puts them together.
With --run it first runs every driver, one after another, on a Release build
(configured and built when missing) and records the run in docs/perf/_run.md:
the commit, the date and the machine.

Usage: scripts/perf_report.py [--run [BUILD_DIR]] [--no-kannel]
"""
import argparse
import datetime
import pathlib
import subprocess
import sys

import perf_area

root = pathlib.Path(__file__).resolve().parent.parent
scripts = root / "scripts"
# The drivers in the order they run; the page lists the areas by name.
DRIVERS = ["bench_push.py", "bench_i18n.py", "bench_textenc.py", "bench_url.py", "bench_wsp.py",
           "bench_push_receive.py", "bench_bridge.sh", "bench_client.py"]


def run_all(build, no_kannel):
    load = perf_area.load_average()
    commit = perf_area.commit()
    started = datetime.datetime.now(datetime.timezone.utc)
    if not (build / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(root), "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
                       check=True)
    subprocess.run(["cmake", "--build", str(build), "-j6"], check=True)
    for driver in DRIVERS:
        command = ["bash" if driver.endswith(".sh") else sys.executable, str(scripts / driver), str(build)]
        if driver == "bench_client.py":
            command += ["--label", "every area in one run"] + (["--no-kannel"] if no_kannel else [])
        print("=== " + driver, flush=True)
        subprocess.run(command, check=True, cwd=root)
    minutes = (datetime.datetime.now(datetime.timezone.utc) - started).total_seconds() / 60
    (root / "docs" / "perf" / "_run.md").write_text("\n".join([
        "## The run",
        "",
        "Every area below comes from one run of `scripts/perf_report.py --run` (its drivers one after",
        "another, %.0f minutes) at commit %s on %s." % (minutes, commit, started.strftime("%Y-%m-%d")),
        "Machine: %s; each area gives the load at its own start." % perf_area.describe(load),
        "",
    ]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--run", nargs="?", const=str(root / "build-rel"), metavar="BUILD_DIR")
    parser.add_argument("--no-kannel", action="store_true", help="the client's Kannel row is left out")
    args = parser.parse_args()
    if args.run:
        run_all(pathlib.Path(args.run), args.no_kannel)
    parts = sorted((root / "docs" / "perf").glob("*.md"))
    out = ["# Performance", "",
           "Throughput ratios measured beside peer libraries in one run of each benchmark",
           "(machines are noisy: compare ratios, not absolute numbers). Regenerate an area",
           "with its `scripts/bench_<area>` driver, then run `scripts/perf_report.py`; regenerate",
           "them all in one run with `scripts/perf_report.py --run`.", ""]
    for part in parts:
        out.append(part.read_text().rstrip())
        out.append("")
    (root / "docs" / "performance.md").write_text("\n".join(out))
    print(f"docs/performance.md: {len(parts)} areas")


if __name__ == "__main__":
    main()
