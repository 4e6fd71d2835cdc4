#!/usr/bin/env bash
# Start-up benchmark: the main window with many stored devices (LAPI and ISAPI
# recorders in turn) on fake devices, against the HTTP benchmark's floors for
# the same devices. Runs inside a private network namespace (tools/netns-run);
# nothing leaves loopback.
#
#   bench/startup/run.sh [build-dir] [devices] [channels] [rounds]
#
# Defaults: build-dir = build, 256 devices (half LAPI, half ISAPI), 4 channels,
# 3 rounds. UNKNOWN_PROTOCOLS=1 stores the devices without protocol (the ISAPI
# ones are then asked over LAPI first). AUTH=digest puts a login on the devices.
# BENCH=path runs another build's bench_startup against the same devices and
# floors. XVFB=1 runs the window on a virtual X server instead of offscreen.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
DEVICES="${2:-256}"
CHANNELS="${3:-4}"
ROUNDS="${4:-3}"

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  exec "$ROOT/tools/netns-run" "$0" "$BUILD" "$DEVICES" "$CHANNELS" "$ROUNDS"
fi
if [ "${XVFB:-0}" = "1" ] && [ -z "${BENCH_XVFB_INSIDE:-}" ]; then
  BENCH_XVFB_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$BUILD" "$DEVICES" "$CHANNELS" "$ROUNDS"
fi

FAKE="$BUILD/tools/fake-device/fake-device"
BENCH="${BENCH:-$BUILD/bench/startup/bench_startup}"
QPA=offscreen
if [ -n "${BENCH_XVFB_INSIDE:-}" ]; then QPA=xcb; fi
HTTP="$BUILD/bench/http/bench_http"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$FAKE" "$BENCH"

ulimit -n 65536 2>/dev/null || ulimit -n 8192 2>/dev/null || true

LAPI=$(( (DEVICES + 1) / 2 ))
ISAPI=$(( DEVICES / 2 ))
AUTH_ARGS=()
if [ "${AUTH:-none}" = "digest" ]; then AUTH_ARGS=(--auth digest --user admin --password admin); fi
"$FAKE" --protocol lapi --kind recorder --count "$LAPI" --channels "$CHANNELS" --port 0 "${AUTH_ARGS[@]}" > "$WORK/lapi" 2> "$WORK/lapi.err" &
PIDS+=($!)
"$FAKE" --protocol isapi --kind recorder --count "$ISAPI" --channels "$CHANNELS" --port 0 "${AUTH_ARGS[@]}" > "$WORK/isapi" 2> "$WORK/isapi.err" &
PIDS+=($!)
for f in lapi isapi; do
  for _ in $(seq 1 100); do grep -q '^READY' "$WORK/$f" 2>/dev/null && break; sleep 0.1; done
  grep -q '^READY' "$WORK/$f" || { echo "fake-device ($f) did not start:"; cat "$WORK/$f.err"; exit 1; }
done

EXTRA=()
if [ "${UNKNOWN_PROTOCOLS:-0}" = "1" ]; then EXTRA=(--unknown-protocols); fi
peak() { awk -F': ' '/Maximum resident set size/{printf "%.1f", $2/1024}' "$1"; }

echo "== start-up: $LAPI LAPI + $ISAPI ISAPI recorders, $CHANNELS channels each, $ROUNDS rounds"
for r in $(seq 1 "$ROUNDS"); do
  QT_QPA_PLATFORM="$QPA" /usr/bin/time -v "$BENCH" --lapi-ports-file "$WORK/lapi" --isapi-ports-file "$WORK/isapi" \
    --channels "$CHANNELS" "${EXTRA[@]}" --launched-at-ns "$(date +%s%N)" > "$WORK/startup.out" 2> "$WORK/startup.err" \
    || { cat "$WORK/startup.out"; tail -5 "$WORK/startup.err"; exit 1; }
  echo "round $r: $(grep '^summary' "$WORK/startup.out" | sed 's/^summary: //') process_peak_mib=$(peak "$WORK/startup.err")"
  echo "         $(grep "^process" "$WORK/startup.out") $(grep "^from_process" "$WORK/startup.out" | sed "s/^from_process: //")"
  grep '^blocks over' "$WORK/startup.out" | sed 's/^/         /' || true
  echo "         $(grep '^content' "$WORK/startup.out")"
done
echo "log lines per start-up: $(grep -vc 'Maximum resident\|^\s' "$WORK/startup.err" || true)"

# Floor 0: the same queries for the same devices in one process of the same
# kind (application object, message handler), without the window.
echo "== floor: the device queries alone (bench_startup --floor), $ROUNDS rounds"
for r in $(seq 1 "$ROUNDS"); do
  QT_QPA_PLATFORM=offscreen "$BENCH" --floor --lapi-ports-file "$WORK/lapi" --isapi-ports-file "$WORK/isapi" \
    --channels "$CHANNELS" > "$WORK/floor.out" 2> /dev/null || { cat "$WORK/floor.out"; exit 1; }
  echo "round $r: $(grep '^floor' "$WORK/floor.out" | sed 's/^floor: //')"
done

# Floor 1: the query objects alone (bench_http), both protocols at once.
if [ -x "$HTTP" ]; then
  echo "== floor: bench_http, LAPI and ISAPI devices at once, $ROUNDS rounds each"
  "$HTTP" --ports-file "$WORK/lapi" --protocol lapi --rounds "$ROUNDS" > "$WORK/http-lapi.out" &
  H1=$!
  "$HTTP" --ports-file "$WORK/isapi" --protocol isapi --rounds "$ROUNDS" > "$WORK/http-isapi.out" &
  H2=$!
  wait $H1 $H2 || true
  grep '^round\|^summary' "$WORK/http-lapi.out" | sed 's/^/lapi  /'
  grep '^round\|^summary' "$WORK/http-isapi.out" | sed 's/^/isapi /'
else
  echo "(bench_http not built: floor 1 skipped)"
fi

# Floor 2: plain curl, the same requests in the same three dependent steps.
: > "$WORK/step1"; : > "$WORK/step2"; : > "$WORK/step3"
for p in $(awk '/^PORT /{print $2}' "$WORK/lapi"); do
  echo "http://127.0.0.1:$p/LAPI/V1.0/System/DeviceInfo" >> "$WORK/step1"
  echo "http://127.0.0.1:$p/LAPI/V1.0/Channels/System/ChannelDetailInfos" >> "$WORK/step2"
  for c in $(seq 1 "$CHANNELS"); do echo "http://127.0.0.1:$p/LAPI/V1.0/Channels/$c/Media/Video/Streams/DetailInfos" >> "$WORK/step3"; done
done
for p in $(awk '/^PORT /{print $2}' "$WORK/isapi"); do
  echo "http://127.0.0.1:$p/ISAPI/System/deviceInfo" >> "$WORK/step1"
  echo "http://127.0.0.1:$p/ISAPI/ContentMgmt/InputProxy/channels" >> "$WORK/step2"
  echo "http://127.0.0.1:$p/ISAPI/ContentMgmt/StreamingProxy/channels" >> "$WORK/step3"
done
CURL_AUTH=()
if [ "${AUTH:-none}" = "digest" ]; then CURL_AUTH=(--digest --user admin:admin); fi
for s in 1 2 3; do awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' "$WORK/step$s" > "$WORK/step$s.conf"; done
echo "== floor: curl --parallel in three steps, $(cat "$WORK/step1" "$WORK/step2" "$WORK/step3" | wc -l) requests"
best=""
for r in $(seq 1 "$ROUNDS"); do
  start=$(date +%s%N)
  for s in 1 2 3; do curl --silent --no-progress-meter "${CURL_AUTH[@]}" --parallel --parallel-max 256 --config "$WORK/step$s.conf" 2>/dev/null; done
  ms=$(( ($(date +%s%N) - start) / 1000000 ))
  echo "curl round $r: time_ms=$ms"
  if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
done
echo "summary: curl_three_steps_best_ms=$best"
