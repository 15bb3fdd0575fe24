#!/usr/bin/env python3
"""A JVM loads libwapstack.so without android.content.ContentValues: the
load is refused and JNI_OnLoad's line reaches the log. In an Android
platform build (--platform) the library must take __android_log_print from
liblog and jniRegisterNativeMethods from libnativehelper (Debian's host
builds), and the line is then liblog's, on standard error:
"TAG E MM-DD hh:mm:ss PID TID text".

usage: load_refused.py [--platform] --library LIB --java JAVA --classes DIR
"""
import argparse
import re
import subprocess
import sys

LINE = "ERROR: register_android_wap_push_pushutilbridge native registration failed"
LIBLOG_LINE = re.compile(r"^\S+ E \d\d-\d\d \d\d:\d\d:\d\d +\d+ +\d+ " + re.escape(LINE) + "$", re.M)


def platform_problems(library):
    """What the shared library lacks to be a platform build."""
    problems = []
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]",
                        subprocess.run(["readelf", "-d", library], capture_output=True, text=True).stdout)
    for lib in ("liblog.so.0", "libnativehelper.so.0"):
        if lib not in needed:
            problems.append(f"{library} does not need {lib} (needs {needed})")
    symbols = subprocess.run(["nm", "-D", library], capture_output=True, text=True).stdout
    for name in ("__android_log_print", "jniRegisterNativeMethods"):
        if not re.search(r"^\s+U " + name + "$", symbols, re.M):
            problems.append(f"{library} does not take {name} from the platform's libraries")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", action="store_true")
    parser.add_argument("--library", required=True)
    parser.add_argument("--java", required=True)
    parser.add_argument("--classes", required=True)
    a = parser.parse_args()
    problems = platform_problems(a.library) if a.platform else []
    libdir = a.library.rsplit("/", 1)[0]
    run = subprocess.run([a.java, "-Xcheck:jni", f"-Djava.library.path={libdir}", "-cp", a.classes,
                          "wapstack.test.LoadWithoutValues"], capture_output=True, text=True, timeout=60)
    sys.stdout.write(run.stdout)
    sys.stdout.write(run.stderr)  # the JVM test's failure patterns see the JVM's warnings
    if run.returncode != 0 or not run.stdout.startswith("refused: "):
        problems.append(f"the load was not refused (exit {run.returncode})")
    if a.platform:
        if not LIBLOG_LINE.search(run.stderr):
            problems.append("no liblog line with the load error on standard error")
    elif LINE + "\n" not in run.stderr.splitlines(keepends=True):
        problems.append("no load error line on standard error")
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
