#!/usr/bin/env bash
# The wapstack demo: builds the library and the `wap` tool (Release, in build/),
# then shows them (scripts/demo_show.sh): sample text converted between
# charsets, real push documents decoded and, when a local WAP gateway is
# available, a page fetched through it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
# shellcheck disable=SC2086
wapstack_install $wapstack_packages_build

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWAPSTACK_TESTS=OFF -DWAPSTACK_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
wap=build/bin/wap
echo "built: build/lib/libwapstack.so, build/lib/libwapstack.a, $wap"
echo

scripts/demo_show.sh "$wap"
