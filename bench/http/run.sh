#!/usr/bin/env bash
# HTTP benchmark: identity + channels + stream profiles of many fake devices at
# once through the device queries, against the same requests with plain curl
# as the floor. Runs inside a private network namespace (tools/netns-run);
# nothing leaves loopback.
#
#   bench/http/run.sh [build-dir] [lapi|isapi] [devices] [channels] [rounds]
#
# Defaults: build-dir = build, lapi, 256 devices, 1 channel, 5 rounds.
#
# Like is compared with like: every round starts each side as a new process
# with cold connections and times it from outside, from just before the
# process starts until it has ended, in turn (A B C A B C ...):
#   A  bench_http, one round of the queries;
#   B  curl --parallel, every request at once (one process);
#   C  curl --parallel in the queries' three dependent steps (three processes).
# The ratios are paired within each round and printed as min / median / max.
# bench_http also reports, from the start of its process, when the last
# answer was in (before its own tear-down).
#
# WARM_ROUNDS=N adds one process that runs N rounds with the same query
# objects, for the memory of repeated rounds (its times are warm ones, with no
# curl counterpart). CURL_PROCESSES=1 adds one curl process per request.
# OTHER=path adds, in every round, A' (another build's bench_http, for
# example the build before a change) next to A, the two in turn first, with
# its own ratios to the same curl rounds. AUTH=digest puts a Digest login on
# the devices (admin / admin, the login bench_http sends), curl too;
# AUTH=counted the same on devices that check the counts strictly; AUTH=basic
# a Basic login (curl sends it with every request, unasked). Every
# round also counts the requests the devices received from each process.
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

AUTH_ARGS=()
CURL_AUTH=()
if [ "${AUTH:-none}" = "digest" ] || [ "${AUTH:-none}" = "counted" ]; then
  AUTH_ARGS=(--auth digest --user admin --password admin)
  CURL_AUTH=(--digest --user admin:admin)
fi
# counted: the devices check Digest counts as Apache's httpd does with its
# count check on (a newer nonce for every challenge, refusals marked stale).
if [ "${AUTH:-none}" = "basic" ]; then
  AUTH_ARGS=(--auth basic --user admin --password admin)
  CURL_AUTH=(--basic --user admin:admin)
fi
if [ "${AUTH:-none}" = "counted" ]; then
  AUTH_ARGS+=(--nc-check --nonce-window-ms 0 --nonce-lifetime-ms 300000 --nc-refused-stale)
fi

"$FAKE" --protocol "$PROTOCOL" --kind recorder --count "$DEVICES" --channels "$CHANNELS" --port 0 "${AUTH_ARGS[@]}" > "$WORK/ports" 2> "$WORK/fake.err" &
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
conf() { awk '{print "url = \"" $0 "\"\noutput = \"/dev/null\""}'; }
conf < "$WORK/urls" > "$WORK/curl.conf"
grep -E 'DeviceInfo|deviceInfo' "$WORK/urls" | conf > "$WORK/step1.conf"
grep -E 'ChannelDetailInfos|InputProxy' "$WORK/urls" | conf > "$WORK/step2.conf"
grep -E 'Streams/DetailInfos|StreamingProxy' "$WORK/urls" | conf > "$WORK/step3.conf"

ms_since() { echo $(( ($(bench_now_ns) - $1) / 1000000 )); }

# One round of the queries: bench_http BINARY; prints the time from outside
# and the requests the devices received from the process, and leaves the
# program's round line in $WORK/bench.out.
queries_round() {
  local start before ms
  before=$(bench_device_requests "$WORK/ports")
  start=$(bench_now_ns)
  # A round with failed queries still reports them (and exits 1).
  "$1" --ports-file "$WORK/ports" --protocol "$PROTOCOL" --rounds 1 --launched-at-ns "${EPOCHREALTIME/[.,]/}000" > "$WORK/bench.out" \
    || grep -q '^round' "$WORK/bench.out" || { cat "$WORK/bench.out" >&2; exit 1; }
  ms=$(ms_since "$start")
  echo "$ms $(( $(bench_device_requests "$WORK/ports") - before ))"
}

echo "== $PROTOCOL, $DEVICES devices, $CHANNELS channel(s) each, $REQUESTS answers, $ROUNDS interleaved rounds, login ${AUTH:-none};" \
     "load average $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
: > "$WORK/rounds"
for r in $(seq 1 "$ROUNDS"); do
  # A: the queries, a new process with cold connections (and A', the OTHER
  # build's, when asked for: the two in turn first).
  if [ -n "${OTHER:-}" ] && [ $(( r % 2 )) -eq 0 ]; then
    res=$(queries_round "$OTHER"); read -r other_ms other_requests <<< "$res"; other_line=$(grep '^round' "$WORK/bench.out")
    res=$(queries_round "$BENCH"); read -r queries_ms queries_requests <<< "$res"; line=$(grep '^round' "$WORK/bench.out")
  else
    res=$(queries_round "$BENCH"); read -r queries_ms queries_requests <<< "$res"; line=$(grep '^round' "$WORK/bench.out")
    if [ -n "${OTHER:-}" ]; then res=$(queries_round "$OTHER"); read -r other_ms other_requests <<< "$res"; other_line=$(grep '^round' "$WORK/bench.out"); fi
  fi
  inside_ms=$(bench_field "$line" from_process_ms)
  # B: curl, every request at once.
  start=$(bench_now_ns)
  curl --silent --no-progress-meter "${CURL_AUTH[@]}" --parallel --parallel-max 256 --config "$WORK/curl.conf"
  curl1_ms=$(ms_since "$start")
  # C: curl in the three dependent steps.
  before=$(bench_device_requests "$WORK/ports")
  start=$(bench_now_ns)
  for step in 1 2 3; do curl --silent --no-progress-meter "${CURL_AUTH[@]}" --parallel --parallel-max 256 --config "$WORK/step$step.conf"; done
  curl3_ms=$(ms_since "$start")
  curl3_requests=$(( $(bench_device_requests "$WORK/ports") - before ))
  echo "round $r: queries_ms=$queries_ms (last answer at $inside_ms) curl_all_at_once_ms=$curl1_ms curl_three_steps_ms=$curl3_ms" \
       "queries/curl3=$(awk -v a="$queries_ms" -v b="$curl3_ms" 'BEGIN{printf "%.2f", a/b}')" \
       "peak_mib=$(bench_field "$line" peak_mib) answers=$(bench_field "$line" answers) errors=$(bench_field "$line" errors)" \
       "requests=$queries_requests curl3_requests=$curl3_requests"
  echo "$queries_ms $inside_ms $curl1_ms $curl3_ms $(bench_field "$line" peak_mib) $queries_requests $curl3_requests $(bench_field "$line" errors)" >> "$WORK/rounds"
  if [ -n "${OTHER:-}" ]; then
    echo "   other: queries_ms=$other_ms queries/curl3=$(awk -v a="$other_ms" -v b="$curl3_ms" 'BEGIN{printf "%.2f", a/b}')" \
         "peak_mib=$(bench_field "$other_line" peak_mib) answers=$(bench_field "$other_line" answers) errors=$(bench_field "$other_line" errors)" \
         "requests=$other_requests"
    echo "$other_ms $(bench_field "$other_line" from_process_ms) $curl1_ms $curl3_ms $(bench_field "$other_line" peak_mib) $queries_ms $other_requests $(bench_field "$other_line" errors)" >> "$WORK/other-rounds"
  fi
done
echo "-- min / median / max of $ROUNDS rounds, each side a new process timed from outside:"
echo "   queries (ms):                          $(awk '{print $1}' "$WORK/rounds" | bench_stats)"
echo "   queries, last answer (ms from start):  $(awk '{print $2}' "$WORK/rounds" | bench_stats)"
echo "   curl, all at once (ms):                $(awk '{print $3}' "$WORK/rounds" | bench_stats)"
echo "   curl, three steps (ms):                $(awk '{print $4}' "$WORK/rounds" | bench_stats)"
echo "   queries / curl three steps:            $(awk '{printf "%.3f\n", $1/$4}' "$WORK/rounds" | bench_stats)"
echo "   queries / curl all at once:            $(awk '{printf "%.3f\n", $1/$3}' "$WORK/rounds" | bench_stats)"
echo "   queries peak RSS (MiB):                $(awk '{print $5}' "$WORK/rounds" | bench_stats)"
echo "   requests the devices received, queries: $(awk '{print $6}' "$WORK/rounds" | bench_stats)"
echo "   the same, curl in three steps:          $(awk '{print $7}' "$WORK/rounds" | bench_stats)"
echo "   rounds with failed queries:             $(awk '$8 > 0' "$WORK/rounds" | wc -l) of $ROUNDS ($(awk '{s += $8} END {print s + 0}' "$WORK/rounds") failed)"
if [ -n "${OTHER:-}" ]; then
  echo "-- the other build ($OTHER), same rounds and curl:"
  echo "   queries (ms):                          $(awk '{print $1}' "$WORK/other-rounds" | bench_stats)"
  echo "   queries / curl three steps:            $(awk '{printf "%.3f\n", $1/$4}' "$WORK/other-rounds" | bench_stats)"
  echo "   queries / curl all at once:            $(awk '{printf "%.3f\n", $1/$3}' "$WORK/other-rounds" | bench_stats)"
  echo "   queries peak RSS (MiB):                $(awk '{print $5}' "$WORK/other-rounds" | bench_stats)"
  echo "   requests the devices received:         $(awk '{print $7}' "$WORK/other-rounds" | bench_stats)"
  echo "   rounds with failed queries:             $(awk '$8 > 0' "$WORK/other-rounds" | wc -l) of $ROUNDS ($(awk '{s += $8} END {print s + 0}' "$WORK/other-rounds") failed)"
  echo "   this build / the other, paired:        $(awk '{printf "%.3f\n", $6/$1}' "$WORK/other-rounds" | bench_stats)"
fi

if [ "${WARM_ROUNDS:-0}" -gt 0 ]; then
  echo "== warm: one process, $WARM_ROUNDS rounds with the same query objects (no curl counterpart)"
  "$BENCH" --ports-file "$WORK/ports" --protocol "$PROTOCOL" --rounds "$WARM_ROUNDS" | grep '^round\|^summary'
fi
if [ "${CURL_PROCESSES:-0}" = "1" ]; then
  # One curl process per request: mostly process start-up; slow, so only on request.
  start=$(bench_now_ns)
  xargs -P 64 -n 1 curl --silent --output /dev/null "${CURL_AUTH[@]}" < "$WORK/urls"
  echo "one curl process per request (xargs -P 64): time_ms=$(ms_since "$start")"
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
