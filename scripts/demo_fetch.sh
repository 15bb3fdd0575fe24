#!/usr/bin/env bash
# Demo: fetches a WML page through a local Kannel WAP gateway with `wap get`,
# connectionless (UDP 9200) and over a WTP session (UDP 9201).
#   scripts/demo_fetch.sh WAP_BINARY
# The gateway, the origin and their logs live in a folder beside the binary's
# build; everything is stopped again before the script ends.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  # Run by gateway.py with WAP_GATEWAY and WAP_ORIGIN set.
  wap=$2
  url="$WAP_ORIGIN/wml"
  failed=0
  for port in 9200 9201; do
    case $port in
      9200) echo "-- connectionless WSP (UDP $WAP_GATEWAY:9200): wap get -i --connectionless $url" ;;
      9201) echo "-- WSP session over WTP (UDP $WAP_GATEWAY:9201): wap get -i $url" ;;
    esac
    "$wap" get -i --gateway "$WAP_GATEWAY" --port "$port" "$url" 2>&1 || failed=1
    echo
  done
  echo "-- the same page compiled by the gateway: wap get -H 'Accept: application/vnd.wap.wmlc' $url"
  "$wap" get --gateway "$WAP_GATEWAY" -H "Accept: application/vnd.wap.wmlc" -o "$WAP_GATEWAY_DIR/page.wmlc" "$url" \
    || failed=1
  od -An -tx1 "$WAP_GATEWAY_DIR/page.wmlc" | head -4
  exit "$failed"
fi

wap=${1:?usage: scripts/demo_fetch.sh WAP_BINARY}
case $wap in */*) wap="$(cd "$(dirname "$wap")" && pwd)/$(basename "$wap")" ;; esac
cd "$(dirname "$0")/.."
if ! "$wap" --help 2>/dev/null | grep -q "wap get"; then
  echo "== Fetching through a WAP gateway: skipped, the WAP client is not built yet (no 'wap get')"
  exit 0
fi
echo "== Fetching a page through a local WAP gateway (Kannel)"
dir="$(cd "$(dirname "$wap")/.." && pwd)/gateway-demo"
status=0
python3 scripts/gateway.py run --dir "$dir" -- scripts/demo_fetch.sh --inside "$wap" || status=$?
case $status in
  0) echo "gateway stopped; its configuration and logs are in $dir" ;;
  77) echo "kannel is not available here: fetch demo skipped" ;;
  *) echo "the fetch demo failed (status $status); logs in $dir"; exit "$status" ;;
esac
