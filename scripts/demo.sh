#!/usr/bin/env bash
# The wapstack demo: builds the library and the `wap` tool (Release, in build/),
# then converts sample text between charsets, decodes real push documents and,
# when a local WAP gateway is available, fetches a page through it.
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

hex() { od -An -tx1 | tr -s ' \n' ' '; echo; }

echo "== Character sets"
text='Grüße aus Zürich, 你好, 中文'
printf 'UTF-8 text:              %s\n' "$text"
printf 'as GBK bytes:           '; printf '%s' "$text" | $wap charset --from utf-8 --to GBK | hex
printf 'GBK back to UTF-8:       '; printf '%s' "$text" | $wap charset --from utf-8 --to GBK | $wap charset --from GBK --to utf-8; echo
printf 'as ISO-8859-1 (lossy):   '; printf '%s' "$text" | $wap charset --from utf-8 --to latin1 | $wap charset --from latin1 --to utf-8; echo
echo

if [ -d samples/push ] && $wap --help | grep -q "wap push"; then
  echo "== Push documents (samples/push): the fields handed to Java, in order"
  for f in samples/push/*; do
    printf '%s:\n  ' "$f"
    $wap push --type auto "$f" || true
  done
  echo
fi

if [ -x scripts/demo_fetch.sh ]; then
  scripts/demo_fetch.sh "$wap"
fi
