#!/usr/bin/env bash
# HTTP benchmark: identity + channels + stream profiles of many fake devices at
# once through the device queries, against the same number of plain curl
# requests to the same devices as the floor. Runs inside a private network
# namespace (tools/netns-run); nothing leaves loopback.
#
#   bench/http/run.sh [build-dir] [lapi|isapi] [devices] [channels] [rounds]
#
# CURL_PROCESSES=1 adds a run with one curl process per request.
# Defaults: build-dir = build, lapi, 256 devices, 1 channel, 5 rounds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
PROTOCOL="${2:-lapi}"
DEVICES="${3:-256}"
CHANNELS="${4:-1}"
ROUNDS="${5:-5}"

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  exec "$ROOT/tools/netns-run" "$0" "$BUILD" "$PROTOCOL" "$DEVICES" "$CHANNELS" "$ROUNDS"
fi

FAKE="$BUILD/tools/fake-device/fake-device"
BENCH="$BUILD/bench/http/bench_http"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$FAKE" "$BENCH"

ulimit -n 65536 2>/dev/null || ulimit -n 8192 2>/dev/null || true

"$FAKE" --protocol "$PROTOCOL" --kind recorder --count "$DEVICES" --channels "$CHANNELS" --port 0 > "$WORK/ports" 2> "$WORK/fake.err" &
PIDS+=($!)
for _ in $(seq 1 100); do grep -q '^READY' "$WORK/ports" 2>/dev/null && break; sleep 0.1; done
grep -q '^READY' "$WORK/ports" || { echo "fake-device did not start:"; cat "$WORK/fake.err"; exit 1; }
PORTS=$(awk '/^PORT /{print $2}' "$WORK/ports")

# The same requests the queries send, one URL per request.
: > "$WORK/urls"
for p in $PORTS; do
  if [ "$PROTOCOL" = "isapi" ]; then
    echo "http://127.0.0.1:$p/ISAPI/System/deviceInfo" >> "$WORK/urls"
    echo "http://127.0.0.1:$p/ISAPI/ContentMgmt/InputProxy/channels" >> "$WORK/urls"
    echo "http://127.0.0.1:$p/ISAPI/ContentMgmt/StreamingProxy/channels" >> "$WORK/urls"
  else
    echo "http://127.0.0.1:$p/LAPI/V1.0/System/DeviceInfo" >> "$WORK/urls"
    echo "http://127.0.0.1:$p/LAPI/V1.0/Channels/System/ChannelDetailInfos" >> "$WORK/urls"
    for c in $(seq 1 "$CHANNELS"); do
      echo "http://127.0.0.1:$p/LAPI/V1.0/Channels/$c/Media/Video/Streams/DetailInfos" >> "$WORK/urls"
    done
  fi
done
REQUESTS=$(wc -l < "$WORK/urls")
awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' "$WORK/urls" > "$WORK/curl.conf"

peak() { awk -F': ' '/Maximum resident set size/{printf "%.1f", $2/1024}' "$1"; }
wall_ms() { awk -F': ' '/Elapsed \(wall clock\)/{n=split($2,a,":"); s=0; for(i=1;i<=n;i++) s=s*60+a[i]; printf "%.1f", s*1000}' "$1"; }

echo "== queries: $PROTOCOL, $DEVICES devices, $CHANNELS channel(s) each, $REQUESTS requests per round, $ROUNDS rounds"
/usr/bin/time -v "$BENCH" --ports-file "$WORK/ports" --protocol "$PROTOCOL" --rounds "$ROUNDS" 2> "$WORK/bench.time"
echo "queries process peak RSS: $(peak "$WORK/bench.time") MiB"

echo "== curl floor: $REQUESTS requests"
best_parallel=""
for r in $(seq 1 "$ROUNDS"); do
  start=$(date +%s%N)
  /usr/bin/time -v curl --silent --no-progress-meter --parallel --parallel-max 256 --config "$WORK/curl.conf" 2> "$WORK/curl.time"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "curl --parallel round $r: time_ms=$ms peak_mib=$(peak "$WORK/curl.time")"
  if [ -z "$best_parallel" ] || [ "$ms" -lt "$best_parallel" ]; then best_parallel=$ms; fi
done
# The queries ask in three dependent steps (identity, channels, profiles); this
# floor does the same: each step for every device at once, one after the other.
grep -E 'DeviceInfo|deviceInfo' "$WORK/urls" | awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' > "$WORK/step1.conf"
grep -E 'ChannelDetailInfos|InputProxy' "$WORK/urls" | awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' > "$WORK/step2.conf"
grep -E 'Streams/DetailInfos|StreamingProxy' "$WORK/urls" | awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' > "$WORK/step3.conf"
best_chained=""
for r in $(seq 1 "$ROUNDS"); do
  start=$(date +%s%N)
  for step in 1 2 3; do curl --silent --no-progress-meter --parallel --parallel-max 256 --config "$WORK/step$step.conf" 2>/dev/null; done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "curl --parallel in three steps round $r: time_ms=$ms"
  if [ -z "$best_chained" ] || [ "$ms" -lt "$best_chained" ]; then best_chained=$ms; fi
done
if [ "${CURL_PROCESSES:-0}" = "1" ]; then
  # One curl process per request: mostly process start-up; slow, so only on request.
  start=$(date +%s%N)
  xargs -P 64 -n 1 curl --silent --output /dev/null < "$WORK/urls"
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "one curl process per request (xargs -P 64): time_ms=$ms"
fi
echo "summary: curl_parallel_best_ms=$best_parallel curl_three_steps_best_ms=$best_chained"
