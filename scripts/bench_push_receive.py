#!/usr/bin/env python3
"""Runs bench_push_receive (connectionless SI pushes blasted at 127.0.0.1:
a plain UDP receive loop beside a type 2948 instance that parses each push
into its put list, in one run; then an idle listener's CPU) and writes
docs/perf/push_receive.md.

  scripts/bench_push_receive.py [BUILD_DIR]      default build-rel (a Release build)
"""
import json
import os
import pathlib
import platform
import subprocess
import sys

import perf_area

root = pathlib.Path(__file__).resolve().parent.parent
build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else root / "build-rel"
exe = build / "bin" / "bench_push_receive"
if not exe.exists():
    sys.exit(f"bench_push_receive: build it first (cmake --build {build} --target bench_push_receive)")
RUN_SECONDS, RUNS, IDLE_SECONDS = 2, 5, 10
load = os.getloadavg()
r = json.loads(subprocess.run([str(exe), str(RUN_SECONDS), str(RUNS), str(IDLE_SECONDS)],
                              capture_output=True, text=True, check=True).stdout)
ratio_met = "met" if r["ratio"] >= 0.5 else "not met"
idle_met = "met" if r["idle_cpu"] < 0.01 else "not met"
text = "\n".join([
    "## Push reception (`bench/push_receive`, `scripts/bench_push_receive.py`)",
    "",
    f"Written by scripts/bench_push_receive.py from one run of bench_push_receive ({platform.machine()}, "
    f"{os.cpu_count()} CPUs, load average {load[0]:.1f}, {load[1]:.1f}, {load[2]:.1f} at the start; Release build).",
    f"{r['senders']} sender threads blast Kannel's connectionless SI push ({r['datagram_bytes']} bytes) at "
    "127.0.0.1, so that the receiver is never idle;",
    f"the receiver is in turn a plain non-blocking UDP receive loop and a type 2948 instance that takes",
    "each datagram through SVC_wsp_pollPush and, in its callback, makes the put list with SVC_wsp_parsePush",
    f"(medians of {r['runs']} pairs of {r['run_seconds']:.0f}-second runs, side by side).",
    "",
    "| receiver | datagrams per second |",
    "|---|---:|",
    f"| plain UDP receive loop | {r['plain_per_second']:,.0f} |",
    f"| wapstack: received, parsed, put list made | {r['wapstack_per_second']:,.0f} |",
    "",
    f"Ratio (wapstack / plain): **{r['ratio']:.2f}** (goal: at least 0.5, {ratio_met}).",
    "",
    f"Idle listener: {100 * r['idle_cpu']:.3f} % of one CPU over {r['idle_seconds']:.0f} s "
    f"({r['idle_polls']} polls of SVC_wsp_pollPush with a 1-second wait, each asleep in poll(2)) "
    f"(goal: under 1 %, {idle_met}).",
    "",
    "Per push the library reads the datagram into the instance's receive buffer and hands it up in",
    "place (no packet copy); the allocations are the SI parse record and its strings (4 blocks) and the",
    "one block of puts.",
    "",
])
perf_area.write("push_receive", text)
