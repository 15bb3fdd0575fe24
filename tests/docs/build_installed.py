#!/usr/bin/env python3
"""The build commands of docs/api.md against an installed wapstack: the
build folder installed into a fresh prefix, the C examples built there with
docs/examples/CMakeLists.txt (find_package) and with pkg-config, and the
services example of each build run as the page shows it.

usage: build_installed.py --page PAGE --build DIR --libdir lib --work DIR
                          --cmake CMAKE --generator G --cc CC
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

import check_page

EXAMPLES = ("push_parse", "fetch", "loop", "services", "mms_decode", "mms_receive")


def run(cmd, env=None):
    p = subprocess.run([str(c) for c in cmd], capture_output=True, text=True, env=env)
    if p.returncode != 0:
        raise RuntimeError(f"{shlex.join(map(str, cmd))} exited {p.returncode}\n{p.stdout}{p.stderr}")
    return p.stdout


def main():
    parser = argparse.ArgumentParser()
    for option in ("--page", "--build", "--libdir", "--work", "--cmake", "--generator", "--cc"):
        parser.add_argument(option, required=True)
    a = parser.parse_args()
    page, work = Path(a.page).resolve(), Path(a.work).resolve()
    source, examples = page.parents[1], page.parent / "examples"
    shutil.rmtree(work, ignore_errors=True)
    prefix = work / "prefix"
    run([a.cmake, "--install", a.build, "--prefix", prefix])

    cmake_build = work / "cmake"
    run([a.cmake, "-S", examples, "-B", cmake_build, "-G", a.generator, f"-DCMAKE_C_COMPILER={a.cc}",
         f"-DCMAKE_PREFIX_PATH={prefix}"])
    run([a.cmake, "--build", cmake_build])

    env = dict(os.environ, PKG_CONFIG_PATH=str(prefix / a.libdir / "pkgconfig"))
    flags = shlex.split(run(["pkg-config", "--cflags", "--libs", "wapstack"], env=env))
    pc_build = work / "pkg-config"
    pc_build.mkdir()
    for name in EXAMPLES:
        run([a.cc, "-std=c11", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-o", pc_build / name,
             examples / f"{name}.c"] + flags)

    problems = check_page.check_runs(page, source, "./services", [str(cmake_build / "services")])
    problems += check_page.check_runs(page, source, "./services",
                                      ["env", f"LD_LIBRARY_PATH={prefix / a.libdir}", str(pc_build / "services")])
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except RuntimeError as e:
        print("FAIL:", e)
        sys.exit(1)
