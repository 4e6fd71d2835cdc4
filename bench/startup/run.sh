#!/usr/bin/env bash
# Start-up benchmark: the main window with many stored devices (LAPI and ISAPI
# recorders in turn) on fake devices, against two floors for the same devices,
# in interleaved rounds. Runs inside a private network namespace
# (tools/netns-run) and, unless told otherwise, on a virtual X server (Xvfb,
# the xcb platform, what users run); nothing leaves loopback.
#
#   bench/startup/run.sh [build-dir] [device counts] [channels] [rounds]
#
# Defaults: build-dir = build, device counts "256,1024" (half LAPI, half
# ISAPI), 4 channels, 5 rounds per device count. Every round runs, one after
# the other: the start-up (a new process), floor 0 (the same queries alone in a
# process of the same kind, `bench_startup --floor`) and floor 2 (plain curl in
# the same three dependent steps); all three are timed from the start of their
# process(es). The ratios of each round are paired within the round, so that
# a change of the machine's load lands in both sides of a ratio.
#
# QPA=offscreen runs the window without an X server. UNKNOWN_PROTOCOLS=1
# stores the devices without protocol (the ISAPI ones are then asked over LAPI
# first). AUTH=digest puts a login on the devices. BENCH=path runs another
# build's bench_startup against the same devices and floors; OTHER=path adds,
# in every round, a start-up of that build (another build's bench_startup)
# right after this one's, with its own ratios, so that two builds are compared
# within the same rounds. HTTP_FLOOR=1 adds floor 1 (bench/http's queries,
# LAPI and ISAPI at once) after the rounds. Every round also counts the
# requests the fake devices received from each process (start-up, floors).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
COUNTS="${2:-256,1024}"
CHANNELS="${3:-4}"
ROUNDS="${4:-5}"
QPA="${QPA:-xcb}"

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  exec "$ROOT/tools/netns-run" "$0" "$BUILD" "$COUNTS" "$CHANNELS" "$ROUNDS"
fi
if [ "$QPA" = "xcb" ] && [ -z "${BENCH_XVFB_INSIDE:-}" ]; then
  BENCH_XVFB_INSIDE=1 exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$BUILD" "$COUNTS" "$CHANNELS" "$ROUNDS"
fi

FAKE="$BUILD/tools/fake-device/fake-device"
BENCH="${BENCH:-$BUILD/bench/startup/bench_startup}"
HTTP="$BUILD/bench/http/bench_http"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$FAKE" "$BENCH"

ulimit -n 65536 2>/dev/null || ulimit -n 8192 2>/dev/null || true

EXTRA=()
if [ "${UNKNOWN_PROTOCOLS:-0}" = "1" ]; then EXTRA=(--unknown-protocols); fi
AUTH_ARGS=()
CURL_AUTH=()
if [ "${AUTH:-none}" = "digest" ]; then
  AUTH_ARGS=(--auth digest --user admin --password admin)
  CURL_AUTH=(--digest --user admin:admin)
fi

echo "platform: $QPA; load average at start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"

# One start-up: bench_startup BINARY, its output and its log into files;
# the requests the devices received from it into REQUESTS_SENT.
startup_round() {
  local before
  before=$(bench_device_requests "$WORK/lapi" "$WORK/isapi")
  QT_QPA_PLATFORM="$QPA" "$1" --lapi-ports-file "$WORK/lapi" --isapi-ports-file "$WORK/isapi" \
    --channels "$CHANNELS" "${EXTRA[@]}" --launched-at-ns "${EPOCHREALTIME/[.,]/}000" > "$2" 2> "$3" \
    || { cat "$2"; tail -5 "$3"; exit 1; }
  REQUESTS_SENT=$(( $(bench_device_requests "$WORK/lapi" "$WORK/isapi") - before ))
}

# Own work of the window per device count, for the growth line at the end.
declare -A OWN_MEDIAN
declare -A OTHER_OWN_MEDIAN

for DEVICES in ${COUNTS//,/ }; do
  LAPI=$(( (DEVICES + 1) / 2 ))
  ISAPI=$(( DEVICES / 2 ))
  "$FAKE" --protocol lapi --kind recorder --count "$LAPI" --channels "$CHANNELS" --port 0 "${AUTH_ARGS[@]}" > "$WORK/lapi" 2> "$WORK/lapi.err" &
  LAPI_PID=$!
  PIDS+=($LAPI_PID)
  "$FAKE" --protocol isapi --kind recorder --count "$ISAPI" --channels "$CHANNELS" --port 0 "${AUTH_ARGS[@]}" > "$WORK/isapi" 2> "$WORK/isapi.err" &
  ISAPI_PID=$!
  PIDS+=($ISAPI_PID)
  for f in lapi isapi; do
    for _ in $(seq 1 100); do grep -q '^READY' "$WORK/$f" 2>/dev/null && break; sleep 0.1; done
    grep -q '^READY' "$WORK/$f" || { echo "fake-device ($f) did not start:"; cat "$WORK/$f.err"; exit 1; }
  done

  # Floor 2: the requests of the queries, in their three dependent steps.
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
  for s in 1 2 3; do awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}' "$WORK/step$s" > "$WORK/step$s.conf"; done
  REQUESTS=$(cat "$WORK/step1" "$WORK/step2" "$WORK/step3" | wc -l)

  echo
  echo "== $DEVICES devices ($LAPI LAPI + $ISAPI ISAPI recorders, $CHANNELS channels each, $REQUESTS answers), $ROUNDS interleaved rounds, login ${AUTH:-none}"
  : > "$WORK/rounds"
  for r in $(seq 1 "$ROUNDS"); do
    # A: the start-up; A': the other build's, when asked for (the two in
    # turn first, so that neither always runs on the heels of the other).
    if [ -n "${OTHER:-}" ] && [ $(( r % 2 )) -eq 0 ]; then
      startup_round "$OTHER" "$WORK/other.out" /dev/null; other_requests=$REQUESTS_SENT
      startup_round "$BENCH" "$WORK/startup.out" "$WORK/startup.err"; requests=$REQUESTS_SENT
    else
      startup_round "$BENCH" "$WORK/startup.out" "$WORK/startup.err"; requests=$REQUESTS_SENT
      if [ -n "${OTHER:-}" ]; then startup_round "$OTHER" "$WORK/other.out" /dev/null; other_requests=$REQUESTS_SENT; fi
    fi
    summary=$(grep '^summary' "$WORK/startup.out")
    fromproc=$(grep '^from_process' "$WORK/startup.out")
    afterpaint=$(grep '^after_paint' "$WORK/startup.out")
    if [ -n "${OTHER:-}" ]; then
      other_summary=$(grep '^summary' "$WORK/other.out")
      other_fromproc=$(grep '^from_process' "$WORK/other.out")
      # (an older build may not print every line)
      other_afterpaint=$(grep '^after_paint' "$WORK/other.out" || true)
    fi
    # B: floor 0, the queries alone.
    before=$(bench_device_requests "$WORK/lapi" "$WORK/isapi")
    QT_QPA_PLATFORM="$QPA" "$BENCH" --floor --lapi-ports-file "$WORK/lapi" --isapi-ports-file "$WORK/isapi" \
      --channels "$CHANNELS" --launched-at-ns "${EPOCHREALTIME/[.,]/}000" > "$WORK/floor.out" 2> /dev/null \
      || { cat "$WORK/floor.out"; exit 1; }
    floor=$(grep '^floor' "$WORK/floor.out")
    floor_requests=$(( $(bench_device_requests "$WORK/lapi" "$WORK/isapi") - before ))
    # C: floor 2, curl in three steps, from the start of its first process.
    before=$(bench_device_requests "$WORK/lapi" "$WORK/isapi")
    start=$(bench_now_ns)
    for s in 1 2 3; do curl --silent --no-progress-meter "${CURL_AUTH[@]}" --parallel --parallel-max 256 --config "$WORK/step$s.conf" 2>/dev/null; done
    curl_ms=$(( ($(bench_now_ns) - start) / 1000000 ))
    curl_requests=$(( $(bench_device_requests "$WORK/lapi" "$WORK/isapi") - before ))

    complete=$(bench_field "$fromproc" complete_ms)
    floor_ms=$(bench_field "$floor" from_process_ms)
    echo "round $r: complete_ms=$complete floor0_ms=$floor_ms curl_ms=$curl_ms" \
         "complete/curl=$(awk -v a="$complete" -v b="$curl_ms" 'BEGIN{printf "%.2f", a/b}')" \
         "own_work_ms=$(awk -v a="$complete" -v b="$floor_ms" 'BEGIN{printf "%.0f", a-b}')" \
         "max_block_ms=$(bench_field "$fromproc" max_block_ms) after_paint_ms=$(bench_field "$afterpaint" max_block_after_paint_ms)" \
         "construction_ms=$(bench_field "$summary" construction_ms)" \
         "painted_ms=$(bench_field "$fromproc" window_painted_ms) peak_mib=$(bench_field "$summary" peak_mib)" \
         "floor0_peak_mib=$(bench_field "$floor" peak_mib) load=$(cut -d' ' -f1 /proc/loadavg)"
    echo "         requests: start-up $requests, floor 0 $floor_requests, curl $curl_requests"
    echo "         $(grep '^process' "$WORK/startup.out") $(grep '^from_process' "$WORK/startup.out" | sed 's/^from_process: //')"
    grep '^blocks over' "$WORK/startup.out" | sed 's/^/         /' || true
    grep '^longest block after paint' "$WORK/startup.out" | sed 's/^/         /' || true
    echo "         $(grep '^content' "$WORK/startup.out")"
    echo "$complete $floor_ms $curl_ms $(bench_field "$fromproc" max_block_ms) $(bench_field "$summary" construction_ms)" \
         "$(bench_field "$fromproc" window_painted_ms) $(bench_field "$summary" peak_mib) $(bench_field "$floor" peak_mib)" \
         "$requests $floor_requests $curl_requests $(bench_field "$afterpaint" max_block_after_paint_ms)" >> "$WORK/rounds"
    if [ -n "${OTHER:-}" ]; then
      other_complete=$(bench_field "$other_fromproc" complete_ms)
      echo "   other: complete_ms=$other_complete complete/curl=$(awk -v a="$other_complete" -v b="$curl_ms" 'BEGIN{printf "%.2f", a/b}')" \
           "max_block_ms=$(bench_field "$other_fromproc" max_block_ms) after_paint_ms=$(bench_field "$other_afterpaint" max_block_after_paint_ms)" \
           "construction_ms=$(bench_field "$other_summary" construction_ms)" \
           "peak_mib=$(bench_field "$other_summary" peak_mib) requests=$other_requests $(grep '^content' "$WORK/other.out" | cut -d' ' -f2-4)"
      grep '^longest block after paint' "$WORK/other.out" | sed 's/^/         /' || true
      other_after=$(bench_field "$other_afterpaint" max_block_after_paint_ms)
      echo "$other_complete $floor_ms $curl_ms $(bench_field "$other_fromproc" max_block_ms) $(bench_field "$other_summary" construction_ms)" \
           "$(bench_field "$other_fromproc" window_painted_ms) $(bench_field "$other_summary" peak_mib) $(bench_field "$floor" peak_mib)" \
           "$other_requests $floor_requests $curl_requests ${other_after:--}" \
           "$complete" >> "$WORK/other-rounds"
    fi
  done
  echo "log lines per start-up: $(wc -l < "$WORK/startup.err")"

  summarise() {
    echo "   complete from process start (ms):        $(awk '{print $1}' "$1" | bench_stats)"
    echo "   floor 0, queries alone (ms):             $(awk '{print $2}' "$1" | bench_stats)"
    echo "   floor 2, curl in three steps (ms):       $(awk '{print $3}' "$1" | bench_stats)"
    echo "   complete / curl floor:                   $(awk '{printf "%.3f\n", $1/$3}' "$1" | bench_stats)"
    echo "   complete / floor 0:                      $(awk '{printf "%.3f\n", $1/$2}' "$1" | bench_stats)"
    echo "   window's own work, complete - floor 0:   $(awk '{print $1-$2}' "$1" | bench_stats)"
    echo "   longest GUI block from process start:    $(awk '{print $4}' "$1" | bench_stats)"
    echo "   longest GUI block after the first paint: $(awk '{print $12}' "$1" | bench_stats)"
    echo "   construction and show (ms):              $(awk '{print $5}' "$1" | bench_stats)"
    echo "   window painted, from process start (ms): $(awk '{print $6}' "$1" | bench_stats)"
    echo "   peak RSS at completion (MiB):            $(awk '{print $7}' "$1" | bench_stats)"
    echo "   floor 0 peak RSS (MiB):                  $(awk '{print $8}' "$1" | bench_stats)"
    echo "   requests received, start-up:             $(awk '{print $9}' "$1" | bench_stats)"
    echo "   requests received, floor 0 / curl:       $(awk '{print $10}' "$1" | bench_stats) / $(awk '{print $11}' "$1" | bench_stats)"
  }
  echo "-- $DEVICES devices, min / median / max of $ROUNDS rounds:"
  summarise "$WORK/rounds"
  OWN_MEDIAN[$DEVICES]=$(awk '{print $1-$2}' "$WORK/rounds" | bench_stats | awk '{print $3}')
  if [ -n "${OTHER:-}" ]; then
    echo "-- $DEVICES devices, the other build ($OTHER), same rounds and floors:"
    summarise "$WORK/other-rounds"
    echo "   this build / the other, complete, paired: $(awk '{printf "%.3f\n", $13/$1}' "$WORK/other-rounds" | bench_stats)"
    OTHER_OWN_MEDIAN[$DEVICES]=$(awk '{print $1-$2}' "$WORK/other-rounds" | bench_stats | awk '{print $3}')
    rm -f "$WORK/other-rounds"
  fi

  if [ "${HTTP_FLOOR:-0}" = "1" ] && [ -x "$HTTP" ]; then
    echo "-- floor 1: bench_http, LAPI and ISAPI devices at once, $ROUNDS rounds each (one warm process each)"
    "$HTTP" --ports-file "$WORK/lapi" --protocol lapi --rounds "$ROUNDS" > "$WORK/http-lapi.out" &
    H1=$!
    "$HTTP" --ports-file "$WORK/isapi" --protocol isapi --rounds "$ROUNDS" > "$WORK/http-isapi.out" &
    H2=$!
    wait $H1 $H2 || true
    grep '^summary' "$WORK/http-lapi.out" | sed 's/^/   lapi  /'
    grep '^summary' "$WORK/http-isapi.out" | sed 's/^/   isapi /'
  fi

  kill "$LAPI_PID" "$ISAPI_PID" 2>/dev/null || true
  wait "$LAPI_PID" "$ISAPI_PID" 2>/dev/null || true
done

# Growth of the window's own work from one device count to the next.
previous=""
for DEVICES in ${COUNTS//,/ }; do
  if [ -n "$previous" ]; then
    echo "window's own work, median, $previous -> $DEVICES devices: ${OWN_MEDIAN[$previous]} -> ${OWN_MEDIAN[$DEVICES]} ms" \
         "(x$(awk -v a="${OWN_MEDIAN[$DEVICES]}" -v b="${OWN_MEDIAN[$previous]}" 'BEGIN{printf "%.2f", a/b}') for x$(( DEVICES / previous )) devices)"
    if [ -n "${OTHER:-}" ]; then
      echo "  the other build: ${OTHER_OWN_MEDIAN[$previous]} -> ${OTHER_OWN_MEDIAN[$DEVICES]} ms" \
           "(x$(awk -v a="${OTHER_OWN_MEDIAN[$DEVICES]}" -v b="${OTHER_OWN_MEDIAN[$previous]}" 'BEGIN{printf "%.2f", a/b}'))"
    fi
  fi
  previous=$DEVICES
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
