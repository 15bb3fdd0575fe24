#!/usr/bin/env python3
"""wapstack taken by another project, the ways a new user would take it.

install:    `cmake --install` of the build into a fresh prefix; the installed
            files, the licence and the SONAME; then consumer.c built against the prefix
            with find_package (wapstack::wapstack and wapstack::wapstack_static)
            and with pkg-config (shared, and --static), and run.
subproject: consumer.c built by a parent project that add_subdirectory()s the
            source tree, linked both ways, and run.

usage: test_package.py install    --build DIR --libdir lib ARGS...
       test_package.py subproject --source DIR ARGS...
  ARGS: --work DIR --cmake CMAKE --generator G --cc CC --version V
"""
import argparse
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parents[1]


class Failure(Exception):
    pass


def run(cmd, env=None, cwd=None):
    result = subprocess.run([str(c) for c in cmd], capture_output=True, text=True, env=env, cwd=cwd)
    if result.returncode != 0:
        raise Failure(f"{shlex.join(map(str, cmd))} exited {result.returncode}\n"
                      f"{result.stdout}{result.stderr}")
    return result.stdout


def needed(binary):
    """The shared libraries a binary names, or None when it is static."""
    out = run(["readelf", "-d", binary])
    if "There is no dynamic section" in out:
        return None
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def expect(condition, message):
    if not condition:
        raise Failure(message)


def check_consumer(binary, version, linked):
    """Runs a consumer; `linked` is "shared", "static" (the archive, the
    system libraries shared) or "static-all" (no dynamic section at all)."""
    expected = (f"wapstack {version} ({version})\n"
                "sl https://www.shop.example.org/offers/today.wml action 6\n"
                "charset GBK 936\n")
    got = run([binary])
    expect(got == expected, f"{binary.name} printed {got!r}, expected {expected!r}")
    libs = needed(binary)
    if linked == "static-all":
        expect(libs is None, f"{binary.name} is not fully static: {libs}")
        return
    expect(libs is not None, f"{binary.name}: no dynamic section")
    shared = "libwapstack.so.0" in libs
    expect(shared == (linked == "shared"), f"{binary.name} ({linked}) needs {libs}")


def build_project(args, source, build, extra):
    """Configures and builds a consumer project; its C code (and, as a
    subproject, wapstack's own targets) with warnings as errors."""
    run([args.cmake, "-S", source, "-B", build, "-G", args.generator,
         f"-DCMAKE_C_COMPILER={args.cc}", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_C_FLAGS=-Wall -Wextra -Wpedantic -Werror"] + extra)
    run([args.cmake, "--build", build, "-j", "4"])


def installed_files(prefix, libdir, version):
    lib = prefix / libdir
    real = lib / f"libwapstack.so.{version}"
    expect(real.is_file() and not real.is_symlink(), f"{real} missing")
    for link, target in ((lib / "libwapstack.so.0", real.name), (lib / "libwapstack.so", "libwapstack.so.0")):
        expect(link.is_symlink() and os.readlink(link) == target, f"{link} is not a link to {target}")
    soname = re.findall(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", run(["readelf", "-d", real]))
    expect(soname == ["libwapstack.so.0"], f"SONAME {soname}")
    for path in ("libwapstack.a", "cmake/wapstack/wapstackConfig.cmake",
                 "cmake/wapstack/wapstackConfigVersion.cmake", "pkgconfig/wapstack.pc"):
        expect((lib / path).is_file(), f"{lib / path} missing")
    for path in ("include/wapstack/wapstack.h", "include/wapstack/version.h", "bin/wap",
                 "share/man/man1/wap.1"):
        expect((prefix / path).is_file(), f"{prefix / path} missing")
    header = (prefix / "include/wapstack/version.h").read_text()
    expect(f'#define WAPSTACK_VERSION_STRING "{version}"' in header, "version.h carries another version")
    # The licence: its text beside the documentation, its name in wapstack.pc
    # (the CMake package's is checked by the consumer project).
    licence = prefix / "share/doc/wapstack/LICENSE"
    expect(licence.is_file() and licence.read_bytes() == (SOURCE / "LICENSE").read_bytes(),
           f"{licence} missing or not the repository's LICENSE")
    pc = (lib / "pkgconfig/wapstack.pc").read_text()
    expect("\nLicense: Apache-2.0\n" in pc, "wapstack.pc names no Apache-2.0 licence")


def install(args):
    prefix = args.work / "prefix"
    run([args.cmake, "--install", args.build, "--prefix", prefix])
    installed_files(prefix, args.libdir, args.version)

    build = args.work / "find_package"
    build_project(args, HERE / "consumer", build, [f"-DCMAKE_PREFIX_PATH={prefix}"])
    check_consumer(build / "consumer_shared", args.version, "shared")
    check_consumer(build / "consumer_static", args.version, "static")

    env = dict(os.environ, PKG_CONFIG_PATH=str(prefix / args.libdir / "pkgconfig"))
    modversion = run(["pkg-config", "--modversion", "wapstack"], env=env).strip()
    expect(modversion == args.version, f"pkg-config --modversion says {modversion}")
    shared_flags = run(["pkg-config", "--cflags", "--libs", "wapstack"], env=env).split()
    static_flags = run(["pkg-config", "--static", "--cflags", "--libs", "wapstack"], env=env).split()
    out = args.work / "pkg-config"
    out.mkdir()
    source = HERE / "consumer.c"
    warnings = ["-std=c11", "-Wall", "-Wextra", "-Werror"]
    run([args.cc, *warnings, source, *shared_flags, f"-Wl,-rpath,{prefix / args.libdir}",
         "-o", out / "consumer_shared"])
    check_consumer(out / "consumer_shared", args.version, "shared")
    run([args.cc, *warnings, "-static", source, *static_flags, "-o", out / "consumer_static"])
    check_consumer(out / "consumer_static", args.version, "static-all")


def subproject(args):
    build = args.work / "build"
    build_project(args, HERE / "subproject", build, [f"-DWAPSTACK_SOURCE={args.source}", "-DWAPSTACK_WERROR=ON"])
    check_consumer(build / "consumer_shared", args.version, "shared")
    check_consumer(build / "consumer_static", args.version, "static")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("mode", choices=["install", "subproject"])
    parser.add_argument("--work", type=pathlib.Path, required=True)
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--generator", required=True)
    parser.add_argument("--cc", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--build", type=pathlib.Path)
    parser.add_argument("--libdir", default="lib")
    parser.add_argument("--source", type=pathlib.Path)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    args.work.mkdir(parents=True)
    try:
        install(args) if args.mode == "install" else subproject(args)
    except Failure as failure:
        print(f"FAIL: {failure}")
        return 1
    print(f"{args.mode}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
