#!/usr/bin/env python3
"""Runs bench_client (the WAP client against the test gateway on loopback and
in simulated time, beside plain UDP between two sockets, all in one run) and
writes docs/perf/client.md, then docs/performance.md (scripts/perf_report.py).
When Kannel can be started (scripts/gateway.py), a session GET through it is
timed as well; without it that row says why it is missing.

The throughput benchmarks run REPETITIONS times in random interleaving, so
that the client and the plain-UDP peers see the same machine load; the page
gives medians. The waits and the heap figures run once each.

The event loop's figures (100 sessions on one thread around poll) sit beside
the single blocking session of the same run. With --baseline, a second
bench_client (built from another commit, e.g. the one before a change) runs
the existing throughput figures in alternation with this one, each process
a repetition, so both see the same machine; the page compares them.

Usage: scripts/bench_client.py [BUILD_DIR] [--repetitions N] [--label TEXT] [--no-kannel]
                               [--baseline BUILD_DIR --baseline-label TEXT]
       (default: build-rel, configured as a Release build when missing; 7)
"""
import argparse
import json
import os
import pathlib
import platform
import re
import statistics
import subprocess
import sys

root = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(root / "scripts"))
import perf_area  # noqa: E402  (beside this script)

TARGET = "bench_client"
TX_GOAL = 1.0            # transactions/s at least the blocking ping-pong's, waiting in poll
CPU_GOAL = 0.01          # share of a wait spent on the CPU
FLAT_GOAL = 16 * 1024    # heap range under steady traffic once the wait has passed
FINISHED_GOAL = 64       # bytes a finished transaction holds during its wait
LOOP_TX_GOAL = 2.0       # the event loop's transactions/s, x the single blocking session's
LOOP_CPU_GOAL = 1.25     # its CPU time per transaction, x the single blocking session's
IDLE_GOAL = 0.001        # share of one CPU for idle instances in the loop
BASELINE_GOAL = 0.90     # every existing figure at least this share of the baseline's
# The existing figures compared with a baseline: (title, benchmark, counter, higher is better).
EXISTING = [("Session GET, 1 in flight", "BM_Session/in_flight:1", "items_per_second", True),
            ("Session GET, 3 in flight", "BM_Session/in_flight:3", "items_per_second", True),
            ("Connectionless GET (9200), 1 at a time", "BM_Connectionless", "items_per_second", True),
            ("100 KB segmented result", "BM_SegmentedResult", "bytes_per_second", True),
            ("heap of an idle connected instance", "BM_HeapSession", "idle_connected_bytes", False),
            ("heap per request in flight", "BM_HeapSession", "per_in_flight_bytes", False),
            ("heap per finished transaction during its wait", "BM_HeapSession", "per_finished_bytes", False)]
EXISTING_FILTER = "^(BM_Session|BM_Connectionless|BM_SegmentedResult|BM_HeapSession)/"
# The issue's own measurement, before the transport and timer mends.
ISSUE = {"session1": "28.5k/s = 0.84x busy-polling, 2.6x blocking ping-pong",
         "cpu": "3 s of CPU per 3 s wait",
         "finished": "+240 bytes per finished request, never given back under traffic"}


def build(build_dir):
    if not (build_dir / "CMakeCache.txt").exists():
        subprocess.run(["cmake", "-S", str(root), "-B", str(build_dir), "-G", "Ninja",
                        "-DCMAKE_BUILD_TYPE=Release"], check=True)
    subprocess.run(["cmake", "--build", str(build_dir), "-j6", "--target", TARGET], check=True)
    cache = (build_dir / "CMakeCache.txt").read_text()
    kind = re.search(r"^CMAKE_BUILD_TYPE:\w+=(.*)$", cache, re.M)
    return kind.group(1) if kind else ""


def run(exe, args, env=None):
    out = subprocess.run([str(exe), "--benchmark_format=json", *args], check=True, capture_output=True,
                         text=True, env=env).stdout
    report = json.loads(out)
    runs = {}
    for b in report["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = re.sub(r"/(real_time|iterations:\d+|repeats:\d+)", "", b["run_name"])
        runs.setdefault(name, []).append(b)
    return report["context"], runs


def kannel_run(exe, build_dir):
    """BM_Kannel's counters, or the reason it could not run."""
    import gateway
    reason = gateway.skip_reason()
    if reason:
        return None, reason
    folder = build_dir / "bench-kannel"
    try:
        with gateway.Gateway(folder) as gw, gateway.Origin(folder / "origin.log") as origin:
            env = dict(os.environ, WAP_GATEWAY=gw.address, WAP_ORIGIN=origin.url)
            _, runs = run(exe, ["--benchmark_filter=^BM_Kannel"], env)
    except (RuntimeError, subprocess.CalledProcessError) as e:
        return None, "Kannel did not run: %s" % str(e).splitlines()[0]
    b = runs.get("BM_Kannel", [None])[0]
    if not b or b.get("error_occurred"):
        return None, b.get("error_message", "no result") if b else "no result"
    return b, None


class Figures:
    """Medians over the repetitions of each benchmark, and the one-shot counters."""

    def __init__(self, runs):
        self.runs = runs

    def error(self, name):
        for b in self.runs.get(name, []):
            if b.get("error_occurred"):
                return b.get("error_message", "failed")
        return None if name in self.runs else "not run"

    def median(self, name, field):
        values = [b[field] for b in self.runs.get(name, []) if not b.get("error_occurred") and field in b]
        return statistics.median(values) if values else None

    def once(self, name):
        b = self.runs.get(name, [{}])[0]
        return {} if b.get("error_occurred") else b


def met(ok):
    return "met" if ok else "**not met**"


def num(x, fmt="{:,.0f}"):
    return "-" if x is None else fmt.format(x)


def kilo(x):
    return "-" if x is None else "%.1fk/s" % (x / 1e3)


def throughput_rows(f, cpu_met):
    blocking = f.median("BM_PingPong/busy:0", "items_per_second")
    busy = f.median("BM_PingPong/busy:1", "items_per_second")
    rows = []
    for title, name, issue in (("Session GET, 1 in flight", "BM_Session/in_flight:1", ISSUE["session1"]),
                               ("Session GET, 3 in flight", "BM_Session/in_flight:3", ""),
                               ("Connectionless GET (9200), 1 at a time", "BM_Connectionless", "")):
        rate = f.median(name, "items_per_second")
        share = f.median(name, "cpu_share")
        if rate is None or not blocking:
            rows.append("| %s | %s | | | | | |" % (title, f.error(name) or "-"))
            continue
        ratio = rate / blocking
        verdict = met(ratio >= TX_GOAL and cpu_met)
        if ratio >= TX_GOAL and not cpu_met:
            verdict = "**not met**: the rate is there, but spinning, not waiting in poll"
        rows.append("| %s | %s | %.2fx | %.2fx | %.0f %% | %s | %s |" % (
            title, kilo(rate), ratio, rate / busy if busy else 0, 100 * (share or 0), verdict, issue))
    return blocking, busy, rows


def loop_lines(f):
    """The event loop beside the single blocking session of the same run."""
    one = f.median("BM_Session/in_flight:1", "items_per_second")
    one_cpu = f.median("BM_Session/in_flight:1", "cpu_us_per_tx")
    many = f.median("BM_EventLoop", "items_per_second")
    many_cpu = f.median("BM_EventLoop", "cpu_us_per_tx")
    idle = f.once("BM_EventLoopIdle")
    lines = ["### Many instances in one event loop", "",
             "100 sessions with one gateway, on one thread around `poll` as `client.h` shows it (every",
             "instance's descriptors and timeout, one poll, `SVC_wsp_process` for the instances due),",
             "each with one GET of the small page in flight, read with `SVC_wsp_peekGetData` and opened",
             "again; beside one session with one GET at a time read with the blocking `SVC_wsp_getData`",
             "(the first row of the throughput table), in the same run. The test gateway is one thread",
             "for all of them.", "",
             "| figure | event loop, 100 sessions | one blocking session | ratio | goal |",
             "|---|---:|---:|---:|---|"]
    if many and one:
        lines.append("| transactions per second | %s | %s | %.2fx | at least %.0fx: %s |" % (
            kilo(many), kilo(one), many / one, LOOP_TX_GOAL, met(many / one >= LOOP_TX_GOAL)))
    else:
        lines.append("| transactions per second | %s | | | |" % (f.error("BM_EventLoop") or "-"))
    if many_cpu and one_cpu:
        lines.append("| client CPU per transaction, us | %.1f | %.1f | %.2fx | at most %.2fx: %s |" % (
            many_cpu, one_cpu, many_cpu / one_cpu, LOOP_CPU_GOAL, met(many_cpu / one_cpu <= LOOP_CPU_GOAL)))
    lines += ["", "Idle: the same 100 sessions, connected and with nothing to do, and a push listener, in the",
              "loop; the thread's CPU time over the wait once the Connects' finished transactions have",
              "waited out their 4 ticks (every instance then has no timeout, and `poll` sleeps). Goal:",
              "under 0.1 % of one CPU.", "",
              "| wait | wall s | CPU s | CPU | poll calls | goal |", "|---|---:|---:|---:|---:|---|"]
    if idle:
        lines.append("| 100 idle sessions and a listener | %.2f | %.6f | %.4f %% | %d | %s |" % (
            idle["wall_s"], idle["cpu_s"], 100 * idle["cpu_share"], idle["turns"],
            met(idle["cpu_share"] < IDLE_GOAL)))
    else:
        lines.append("| 100 idle sessions and a listener | %s | | | | |" % f.error("BM_EventLoopIdle"))
    return lines + [""]


def soak_lines(f):
    s = f.once("BM_LossSoak")
    lines = ["### Pages through 5 % loss", "",
             "A 50 KB page (Client-SDU-Size 262144: 37 segments of 1,400 bytes in groups of 3), fetched one",
             "after the other on one session through a link that loses 5 % of the datagrams each way,",
             "in simulated time (`wapgw::SimLink`, the test gateway with Kannel's timers: a result resent",
             "after 7 s); the client's ticks are 4 s. No goal: where each loss costs a retransmission",
             "timer, the distribution shows it.", ""]
    if not s:
        return lines + [f.error("BM_LossSoak") or "not run", ""]
    lines += ["| pages | failed | datagrams lost | without a wait (< 4 s) | min | median | 90 % | 99 % | max | mean |",
              "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|",
              "| %d | %d | %d | %d | %.1f s | %.1f s | %.1f s | %.1f s | %.1f s | %.1f s |" % (
                  s["pages"], s["failed"], s["dropped"], s["under_4s"], s["min_ms"] / 1e3, s["p50_ms"] / 1e3,
                  s["p90_ms"] / 1e3, s["p99_ms"] / 1e3, s["max_ms"] / 1e3, s["mean_ms"] / 1e3), ""]
    return lines


def baseline_lines(base, now, base_label, repetitions):
    """The existing figures of the baseline and of this build, in alternating processes."""
    lines = ["### Before and after: %s" % base_label, "",
             "The existing throughput and heap figures of the baseline's bench_client and of this one,",
             "run in alternation in one run (%d processes each, one repetition each), medians. Goal:" % repetitions,
             "none worse than 10 % (fewer transactions or bytes a second, more bytes of heap). The",
             "waits' CPU shares are in their table above.", "",
             "| figure | before | after | after / before | goal |", "|---|---:|---:|---:|---|"]
    for title, name, counter, higher in EXISTING:
        b, a = base.median(name, counter), now.median(name, counter)
        if b is None or a is None:
            lines.append("| %s | %s | %s | | |" % (title, base.error(name) or "-", now.error(name) or "-"))
            continue
        ratio = a / b
        fmt = {"items_per_second": kilo, "bytes_per_second": lambda x: "%.1f MB/s" % (x / 1e6)}.get(
            counter, lambda x: "%s bytes" % num(x))
        ok = ratio >= BASELINE_GOAL if higher else ratio <= 1 / BASELINE_GOAL
        lines.append("| %s | %s | %s | %.2fx | %s |" % (title, fmt(b), fmt(a), ratio, met(ok)))
    return lines + [""]


def page(context, f, kannel, kannel_reason, repetitions, build_type, label, extra=()):
    waits = [f.once("BM_WaitCpu/ready:0"), f.once("BM_WaitCpu/ready:1")]
    cpu_met = all(w and w["cpu_share"] < CPU_GOAL for w in waits)
    blocking, busy, tx_rows = throughput_rows(f, cpu_met)
    seg = f.median("BM_SegmentedResult", "bytes_per_second")
    bulk = f.median("BM_UdpBulk", "bytes_per_second")
    heap = f.once("BM_HeapSession")
    steady = f.once("BM_HeapSteady")
    load = ", ".join("%.1f" % x for x in context.get("load_avg", []))
    commit = perf_area.commit()
    cpu_model = ""
    try:
        cpu_model = re.search(r"^model name\s*:\s*(.*)$", pathlib.Path("/proc/cpuinfo").read_text(), re.M).group(1)
    except (OSError, AttributeError):
        pass
    lines = [
        "## WAP client (`bench/client`, `scripts/bench_client.py`)", "",
        "**Run: %s** (commit %s, %s)." % (label or "unlabelled", commit, context.get("date", "")[:10]),
        "Machine: %s, %s, %d CPUs, load average %s at the start; %s build. Medians of %d repetitions" % (
            cpu_model or "unknown CPU", platform.machine(), context.get("num_cpus", 0), load or "n/a",
            build_type or "unknown", repetitions),
        "of each throughput benchmark in random interleaving in one process; the waits and the heap",
        "figures run once. Regenerate with `python3 scripts/bench_client.py [--label TEXT]`.", "",
        "The test gateway (`tests/support/wapgw`) runs in a thread of the benchmark on 127.0.0.N",
        "(`wapgw::UdpGateway`, a new one for each run of a benchmark); the peers are two UDP sockets",
        "on loopback in the same process. Every client request is opened, read with the blocking",
        "`SVC_wsp_getData` and deleted; the library's diagnostic lines are discarded. The column",
        "\"issue, before the mends\" holds the figures of the issue's own measurement, taken before the",
        "transport and timer mends; every other figure is this run's.", "",
        "### Throughput on loopback", "",
        "Peers: a %d-byte UDP ping-pong with an echo thread, the answer awaited in a blocking `recv`:"
        % 100,
        "**%s round trips**, or by busy-polling a non-blocking `recv`: **%s**. Goal: at least the" % (
            kilo(blocking), kilo(busy)),
        "blocking ping-pong's rate while waiting in poll (the CPU column is the client thread's share",
        "of the run; waiting in poll shows in the waits below).", "",
        "| figure | wapstack | x blocking | x busy-polling | client CPU | goal | issue, before the mends |",
        "|---|---:|---:|---:|---:|---|---|",
        *tx_rows, "",
        "### 100 KB segmented result", "",
        "A 102,400-byte page over the session (Client-SDU-Size 262144; the gateway sends 1,400-byte",
        "segments in groups of 3, each group acknowledged) beside the same bytes sent as 1,400-byte",
        "datagrams from one socket to another, received and counted. No goal.", "",
        "| figure | wapstack | plain UDP | ratio |", "|---|---:|---:|---:|",
        "| 100 KB result, MB/s | %s | %s | %s |" % (
            num(seg and seg / 1e6, "{:,.1f}") if seg else f.error("BM_SegmentedResult"),
            num(bulk and bulk / 1e6, "{:,.1f}"),
            "%.2fx" % (seg / bulk) if seg and bulk else "-"), "",
        "### CPU while waiting", "",
        "The client thread's CPU time (`CLOCK_THREAD_CPUTIME_ID`, user and system) during one call.",
        "Goal: under 1 %.", "",
        "| wait | wall s | CPU s | CPU | goal | issue, before the mends |", "|---|---:|---:|---:|---|---|"]
    for title, name in (("`SVC_wsp_getData`, the origin answers after the wait", "BM_WaitCpu/ready:0"),
                        ("`SVC_wsp_ready`, the Connect reaches the gateway after the wait", "BM_WaitCpu/ready:1")):
        w = f.once(name)
        if w:
            lines.append("| %s | %.2f | %.2f | %.1f %% | %s | %s |" % (
                title, w["wall_s"], w["cpu_s"], 100 * w["cpu_share"], met(w["cpu_share"] < CPU_GOAL), ISSUE["cpu"]))
        else:
            lines.append("| %s | %s | | | | |" % (title, f.error(name)))
    lines += [
        "", "### Heap", "",
        "Live heap of the client library: the benchmark is linked with `--wrap` for `malloc`, `calloc`,",
        "`realloc` and `free`, so the program's own calls of them (the library takes all its memory",
        "from them) are counted per thread, in bytes as `malloc_usable_size` gives them (glibc adds 8",
        "bytes of header to each block). The test gateway allocates with `operator new` and is not",
        "counted. These runs are in simulated time (`wapgw::SimLink`, the gateway in-process), so a",
        "simulated minute takes milliseconds and the figures do not depend on the machine's load (they",
        "move by a few bytes from run to run: a block grown in place keeps what the allocator had).",
        "Slopes are least-squares over the requests; the finished transactions are %d, made back to" % (
            heap.get("finished", 0)),
        "back.", "",
        "| figure | bytes | goal | issue, before the mends |", "|---|---:|---|---|"]
    if heap:
        lines += [
            "| an idle connected instance (its 10,240-byte receive buffer included) | %s | | |" % (
                num(heap["idle_connected_bytes"])),
            "| per request in flight (held by a slow origin, 1 to 3) | %s | | |" % num(heap["per_in_flight_bytes"]),
            "| per finished transaction during its wait | %s | at most %d: %s | %s |" % (
                num(heap["per_finished_bytes"]), FINISHED_GOAL, met(heap["per_finished_bytes"] <= FINISHED_GOAL),
                ISSUE["finished"]),
            "| the same once the wait has passed without traffic | %s | | |" % num(
                heap["per_finished_after_wait_bytes"])]
    else:
        lines.append("| %s | | | |" % f.error("BM_HeapSession"))
    lines += ["", "Steady traffic: 50 requests a second for a simulated minute, heap above the connected",
              "instance's every 5 s. Goal: once the wait has passed (a finished transaction lingers 4 ticks",
              "of 4 s; from 20 s on) the heap stays flat within 16 KB.", ""]
    samples = sorted((int(k[3:5]), v) for k, v in steady.items() if re.fullmatch(r"at_\d\ds_bytes", k))
    if samples:
        lines += ["| simulated s | " + " | ".join(str(s) for s, _ in samples) + " |",
                  "|---|" + "---:|" * len(samples),
                  "| KB | " + " | ".join("%.1f" % (v / 1024) for _, v in samples) + " |", "",
                  "Range of the samples from 20 s on: %s bytes (%s requests in the minute): %s." % (
                      num(steady["range_after_wait_bytes"]), num(steady["requests"]),
                      "levels off, " + met(True) if steady["range_after_wait_bytes"] <= FLAT_GOAL
                      else "does not level off, " + met(False))]
    else:
        lines.append(f.error("BM_HeapSteady") or "no samples")
    lines += [""] + loop_lines(f) + soak_lines(f) + list(extra)
    lines += ["### Through Kannel", ""]
    if kannel:
        lines += ["A session GET of a 100-byte page through Kannel 1.4.5 on loopback (scripts/gateway.py and",
                  "its origin): median **%.1f ms** of %d (%.1f to %.1f ms). Most of it is Kannel's own Nagle" % (
                      kannel["median_ms"], kannel["iterations"], kannel["min_ms"], kannel["max_ms"]),
                  "delay on the TCP link between bearerbox and wapbox, not the client's; reported as context,",
                  "no goal."]
    else:
        lines.append("Not measured in this run: %s." % kannel_reason)
    lines.append("")
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", nargs="?", default=str(root / "build-rel"))
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--label", default="", help="what this run is, e.g. 'after the transport mends'")
    parser.add_argument("--no-kannel", action="store_true", help="leave out the GET through Kannel")
    parser.add_argument("--baseline", help="a build folder whose bin/bench_client is the figures' before")
    parser.add_argument("--baseline-label", default="the baseline", help="what the baseline is")
    args = parser.parse_args()
    build_dir = pathlib.Path(args.build_dir).resolve()
    build_type = build(build_dir)
    exe = build_dir / "bin" / TARGET
    extra = []
    if args.baseline:
        base_exe = pathlib.Path(args.baseline).resolve() / "bin" / TARGET
        base_runs, now_runs = {}, {}
        for _ in range(args.repetitions):
            for target, runs_of in ((base_exe, base_runs), (exe, now_runs)):
                _, r = run(target, ["--benchmark_min_time=0.3", "--benchmark_filter=" + EXISTING_FILTER])
                for name, bs in r.items():
                    runs_of.setdefault(name, []).extend(bs)
        extra = baseline_lines(Figures(base_runs), Figures(now_runs), args.baseline_label, args.repetitions)
    context, runs = run(exe, ["--benchmark_min_time=0.3", "--benchmark_repetitions=%d" % args.repetitions,
                              "--benchmark_enable_random_interleaving=true"])
    kannel, reason = (None, "left out (--no-kannel)") if args.no_kannel else kannel_run(exe, build_dir)
    text = page(context, Figures(runs), kannel, reason, args.repetitions, build_type, args.label, extra)
    perf_area.write("client", text)
    subprocess.run([sys.executable, str(root / "scripts" / "perf_report.py")], check=True)


if __name__ == "__main__":
    main()
