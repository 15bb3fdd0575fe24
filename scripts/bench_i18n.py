#!/usr/bin/env python3
"""Runs bench_i18n (decode and encode throughput of the charset converters
beside ICU and glibc iconv on the same texts of about 1 MB, all in one run)
and writes the results to docs/perf/i18n.md, with the size of the charset
tables in the library.

Every benchmark runs REPETITIONS times in random interleaving, so that
wapstack, ICU and iconv see the same machine load; the page gives medians.

Usage: scripts/bench_i18n.py [BUILD_DIR] [--repetitions N]
       (default: build-rel, configured as a Release build when missing; 7)
"""
import argparse
import json
import os
import pathlib
import re
import subprocess

import perf_area

root = pathlib.Path(__file__).resolve().parent.parent
GOALS = {"decode": 2.0, "encode": 1.0}  # at least this many times ICU's MB/s


def build(build_dir):
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(root), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "-j6", "--target", "bench_i18n"], check=True)
    cache = (build_dir / "CMakeCache.txt").read_text()
    kind = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M)
    return kind.group(1) if kind else ""


def run(exe, repetitions):
    out = subprocess.run([str(exe), "--benchmark_format=json", "--benchmark_min_time=0.1",
                          f"--benchmark_repetitions={repetitions}",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
                         check=True, capture_output=True, text=True).stdout
    # Cases in the order the benchmark defines them, not the shuffled one.
    order = subprocess.run([str(exe), "--benchmark_list_tests=true"], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    report = json.loads(out)
    results = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median" and "error_occurred" not in b:
            results[tuple(b["run_name"].split("/"))] = b["bytes_per_second"] / 1e6
    cases = []
    for name in order:
        direction, case, _ = name.split("/")
        if direction in GOALS and case not in cases:
            cases.append(case)
    return report["context"], cases, results


def table_sizes(library):
    """Bytes of the generated charset tables (the objects of src/i18n/tables)
    and the largest single table in them, from `size` and `nm -S`."""
    stems = {p.stem for p in (root / "src" / "i18n" / "tables").glob("*.cpp")}
    members = {}
    for line in subprocess.run(["size", str(library)], check=True, capture_output=True,
                               text=True).stdout.splitlines()[1:]:
        fields = line.split()
        name = fields[5].removesuffix(".cpp.o")
        if name in stems:
            members[name] = int(fields[3])
    largest, member = ("", 0), None
    for line in subprocess.run(["nm", "-S", "-C", str(library)], check=True, capture_output=True,
                               text=True).stdout.splitlines():
        if line.endswith(".o:"):
            member = line[:-len(".cpp.o:")]
        elif member in stems:
            fields = line.split(maxsplit=3)
            if len(fields) == 4 and fields[2] in "RrDd" and int(fields[1], 16) > largest[1]:
                largest = (fields[3], int(fields[1], 16))
    return members, largest


def page(context, cases, results, members, largest, repetitions, build_type, machine):
    copy = results[("copy", "memcpy", "memcpy")]
    dbcs = sum(v for k, v in members.items() if k.startswith("dbcs_"))
    sbcs = sum(v for k, v in members.items() if not k.startswith("dbcs_"))
    kernels = context.get("i18n_kernels", "none") == "avx512"
    lines = [
        "## Character sets (`bench/i18n`, `scripts/bench_i18n.py`)", "",
        "Machine: %s; %s build." % (machine, build_type or "unknown"),
        "Medians of %d repetitions of each benchmark, run in random interleaving in one process" % repetitions,
        "(not pinned to a CPU). The machine is shared with other jobs and noisy: absolute MB/s move",
        "from run to run by tens of percent; the ratios, measured side by side, are the figures to",
        "compare.", "",
        "MB/s of charset-side bytes on about 1 MB of text per case: Chinese text with ASCII words",
        "for GBK, GB2312, Big5, UTF-8 CJK and UTF-16; Czech and Polish prose for ISO-8859-2;",
        "western European prose for ISO-8859-1, UTF-8 Latin and windows-1252; Russian prose for",
        "ISO-8859-5 and UTF-8 Cyrillic. The \"via UTF-8\" cases run `SVC_common_mbsToUtf8` /",
        "`SVC_common_utf8ToMbs` (windows-1252 text under the ISO-8859-1 id); ICU does the same",
        "work in two steps, iconv converts to or from UTF-8 directly. Encoders start from wide",
        "characters (UTF-8 for the via-UTF-8 cases).", ""]
    if kernels:
        lines += [
            "This processor has AVX-512 (BW, VBMI, VBMI2), so the single-byte and UTF-8 decoders take",
            "their vector kernels (`src/i18n/simd.cpp`); the \"portable\" columns are the same decoders",
            "with the kernels turned off, as on a processor without them (32-bit ARM included).", ""]
    else:
        lines += ["This processor lacks the decoders' vector kernels (AVX-512 BW, VBMI, VBMI2): every",
                  "figure is the portable loops'.", ""]
    lines += [
        "Goal: decoders at least 2x ICU, encoders at least 1x ICU.", "",
        "| direction | case | wapstack | ICU | iconv | x ICU | x iconv | goal | portable | portable x ICU |",
        "|---|---|---:|---:|---:|---:|---:|---|---:|---:|"]
    for direction, goal in GOALS.items():
        for case in cases:
            w = results.get((direction, case, "wapstack"))
            icu = results.get((direction, case, "icu"))
            iconv = results.get((direction, case, "iconv"))
            portable = results.get((direction, case, "portable"))
            if w is None or icu is None:
                continue
            lines.append("| %s | %s | %.0f | %.0f | %s | %.2f | %s | %s | %s | %s |" % (
                direction, case, w, icu, "%.0f" % iconv if iconv else "-", w / icu,
                "%.2f" % (w / iconv) if iconv else "-", "met" if w / icu >= goal else "not met",
                "%.0f" % portable if portable else "-", "%.2f" % (portable / icu) if portable else "-"))
    lines += [
        "", "memcpy of 1 MB, the ceiling: %.0f MB/s." % copy, "",
        "Charset tables in the library (`size` of the generated table objects): %s bytes in all,"
        % format(dbcs + sbcs, ","),
        "%s for the double-byte charsets (%s)" % (
            format(dbcs, ","), ", ".join("%s %s" % (k.removeprefix("dbcs_"), format(v, ","))
                                         for k, v in sorted(members.items()) if k.startswith("dbcs_"))),
        "and %s for the single-byte ones. The largest single table is `%s`" % (format(sbcs, ","), largest[0]),
        "at %s bytes (`nm -S`): %s." % (
            format(largest[1], ","),
            "no 65,536-entry reverse table" if largest[1] < 65536 else "a table of 64 KiB or more"), ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default=str(root / "build-rel"))
    parser.add_argument("--repetitions", type=int, default=7)
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir)
    build_type = build(build_dir)
    machine = perf_area.describe()
    context, cases, results = run(build_dir / "bin" / "bench_i18n", args.repetitions)
    members, largest = table_sizes(build_dir / "lib" / "libwapstack.a")
    text = page(context, cases, results, members, largest, args.repetitions, build_type, machine)
    perf_area.write("i18n", text)


if __name__ == "__main__":
    os.chdir(root)
    main()
