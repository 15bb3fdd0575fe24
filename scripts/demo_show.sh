#!/usr/bin/env bash
# What the demo shows, with the `wap` tool given: sample text converted
# between charsets, the push documents of samples/push decoded into the
# fields handed to Java, an MMS notification decoded, and a page fetched through a local WAP gateway
# (scripts/demo_fetch.sh). Run by scripts/demo.sh after its build, and by
# the tests (test_demo) with the build's tool.
#   scripts/demo_show.sh WAP_BINARY
set -euo pipefail
wap=${1:?usage: scripts/demo_show.sh WAP_BINARY}
case $wap in */*) wap="$(cd "$(dirname "$wap")" && pwd)/$(basename "$wap")" ;; esac
cd "$(dirname "$0")/.."

hex() { od -An -tx1 | tr -s ' \n' ' '; echo; }

echo "== Character sets"
text='Grüezi aus Zürich, 你好, 中文'
printf 'UTF-8 text:              %s\n' "$text"
printf 'as GBK bytes:           '; printf '%s' "$text" | $wap charset --from utf-8 --to GBK | hex
printf 'GBK back to UTF-8:       '; printf '%s' "$text" | $wap charset --from utf-8 --to GBK | $wap charset --from GBK --to utf-8; echo
printf 'as ISO-8859-1 (-c):      '; printf '%s' "$text" | $wap charset -c --from utf-8 --to latin1 | $wap charset --from latin1 --to utf-8; echo
echo

if [ -d samples/push ] && $wap --help | grep -q "wap push"; then
  echo "== Push documents (samples/push): the fields handed to Java, in order"
  for f in samples/push/*.wbxml samples/push/*.pdu; do
    printf '%s:\n  ' "$f"
    $wap push --type auto "$f"
  done
  echo
fi

if [ -d samples/mms ] && $wap --help | grep -q "wap mms"; then
  echo "== MMS PDUs (samples/mms): a notification as a handset receives it, decoded"
  $wap mms decode samples/mms/notification.mms
  echo
fi

if [ -x scripts/demo_fetch.sh ]; then
  scripts/demo_fetch.sh "$wap"
fi
