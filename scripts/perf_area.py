"""What the scripts/bench_* drivers and scripts/perf_report.py share: the
machine a benchmark runs on, as the performance pages name it (the
processor's model name as lscpu gives it, the number of cores, the load
average when the run starts), and the writing of an area's page.
"""
import os
import pathlib
import platform
import re
import subprocess

PERF_DIR = pathlib.Path(__file__).resolve().parent.parent / "docs" / "perf"


def _lscpu():
    try:
        return subprocess.run(["lscpu"], capture_output=True, text=True, check=True,
                              env={**os.environ, "LC_ALL": "C"}).stdout
    except (OSError, subprocess.CalledProcessError):
        return ""


def _field(text, name):
    found = re.search(r"^%s:\s*(.+)$" % re.escape(name), text, re.M)
    return found.group(1).strip() if found else None


def model_name():
    """lscpu's model name, else /proc/cpuinfo's, else the architecture."""
    name = _field(_lscpu(), "Model name")
    if name:
        return name
    try:
        with open("/proc/cpuinfo") as f:
            found = re.search(r"^model name\s*:\s*(.+)$", f.read(), re.M)
        if found:
            return found.group(1).strip()
    except OSError:
        pass
    return platform.machine()


def core_count():
    """Cores (sockets times cores per socket, as lscpu gives them), else CPUs."""
    text = _lscpu()
    cores, sockets = _field(text, "Core(s) per socket"), _field(text, "Socket(s)")
    if cores and sockets and cores.isdigit() and sockets.isdigit():
        return int(cores) * int(sockets)
    return os.cpu_count() or 0


def commit():
    """The commit measured, with -dirty when files outside docs/ differ from it
    (the pages a run writes do not count)."""
    root = str(PERF_DIR.parent.parent)
    head = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"], capture_output=True,
                          text=True).stdout.strip()
    if not head:
        return "unknown"
    changed = subprocess.run(["git", "-C", root, "status", "--porcelain", "--", ".", ":!docs"],
                             capture_output=True, text=True).stdout.strip()
    return head + ("-dirty" if changed else "")


def load_average():
    return tuple(os.getloadavg())


def describe(load=None):
    """'AMD EPYC (x86_64), 15 cores, load average 0.5, 1.2, 2.0 at the start',
    the load taken now unless given."""
    load = load if load is not None else load_average()
    return "%s (%s), %d cores, load average %s at the start" % (
        model_name(), platform.machine(), core_count(), ", ".join("%.1f" % x for x in load))


def write(area, text):
    """Writes docs/perf/<area>.md and prints it."""
    PERF_DIR.mkdir(parents=True, exist_ok=True)
    (PERF_DIR / (area + ".md")).write_text(text)
    print(text)
