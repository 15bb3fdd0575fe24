#!/usr/bin/env bash
# Builds and runs every test of wapstack, installing what is missing:
#   build-asan     AddressSanitizer + UndefinedBehaviorSanitizer (unit, integration, jvm)
#   build-tsan     ThreadSanitizer, only the tests labelled tsan (instances on threads)
#   build-release  optimised build (unit, integration, jvm)
#   build-android  the Android platform build, by clang-14 as the platform builds it, against
#                  Debian's host builds of liblog and libnativehelper (unit, jvm)
#   build-arm      32-bit ARM cross build, tests under qemu-arm (arm)
#   build-fuzz     clang libFuzzer build, each target for WAPSTACK_FUZZ_SECONDS (fuzz)
# Warnings are errors, with GCC and with Clang. Exits non-zero when any build or test fails.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# shellcheck disable=SC2086
wapstack_install $wapstack_packages_build $wapstack_packages_test

jobs=${JOBS:-$(nproc)}
fuzz_seconds=${WAPSTACK_FUZZ_SECONDS:-20}
failed=()

step() {  # step NAME CTEST-ARGS -- CMAKE-ARGS...
  local name=$1 ctest_args=$2
  shift 3
  echo "=== $name: configure and build"
  if ! cmake -S . -B "$name" -G Ninja -DWAPSTACK_WERROR=ON "$@" >"$name.configure.log" 2>&1; then
    cat "$name.configure.log"; failed+=("$name (configure)"); return
  fi
  if ! cmake --build "$name" -j "$jobs"; then failed+=("$name (build)"); return; fi
  echo "=== $name: test"
  # shellcheck disable=SC2086
  (cd "$name" && ctest --output-on-failure -j "$jobs" $ctest_args) || failed+=("$name (tests)")
}

step build-asan "-LE fuzz" -- -DCMAKE_BUILD_TYPE=Debug -DWAPSTACK_SANITIZE=ON -DWAPSTACK_BENCH=OFF
step build-tsan "-L tsan" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWAPSTACK_TSAN=ON -DWAPSTACK_BENCH=OFF
step build-release "-LE fuzz" -- -DCMAKE_BUILD_TYPE=Release
CC=clang-14 CXX=clang++-14 step build-android "-L unit|jvm" -- -DCMAKE_BUILD_TYPE=Release \
  -DWAPSTACK_ANDROID_PLATFORM=ON -DWAPSTACK_BENCH=OFF
step build-arm "-L arm" -- -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
CC=clang-14 CXX=clang++-14 step build-fuzz "-L fuzz" -- -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DWAPSTACK_FUZZ=ON -DWAPSTACK_BENCH=OFF -DWAPSTACK_FUZZ_SECONDS="$fuzz_seconds"

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all builds and tests passed"
