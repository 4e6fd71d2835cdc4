#!/usr/bin/env bash
# The window loop beside decoding streams while devices send endless answers:
# bench_hostile endless with decoder-like threads, against its floor (the same
# threads, no device), rounds in turn. Runs inside a private network
# namespace (tools/netns-run); nothing leaves loopback.
#
#   bench/hostile/run.sh [build-dir] [rounds]
#
# Defaults: build-dir = build, 5 rounds. The run's shape comes from the
# environment: DEVICES (3), RUN_SECONDS (8), DECODERS (4), DECODER_MIB (50),
# FRAMING (plain), BUSY_MS (0: the thread is never held up, so that its gaps
# are the layer's own). OTHER=path adds another build's bench_hostile (for
# example the build before a change) to every round, the two in turn first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
ROUNDS="${2:-5}"
DEVICES="${DEVICES:-3}"
SECONDS_EACH="${RUN_SECONDS:-8}"
DECODERS="${DECODERS:-4}"
DECODER_MIB="${DECODER_MIB:-50}"
FRAMING="${FRAMING:-plain}"
BUSY_MS="${BUSY_MS:-0}"

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  exec env DEVICES="$DEVICES" RUN_SECONDS="$SECONDS_EACH" DECODERS="$DECODERS" DECODER_MIB="$DECODER_MIB" \
    FRAMING="$FRAMING" BUSY_MS="$BUSY_MS" "$ROOT/tools/netns-run" "$0" "$BUILD" "$ROUNDS"
fi

BENCH="$BUILD/bench/hostile/bench_hostile"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$BENCH"
[ -z "${OTHER:-}" ] || bench_require "$OTHER"

# One process: bench_hostile BINARY DEVICES; its summary line.
one() {
  "$1" endless --devices "$2" --seconds "$SECONDS_EACH" --busy-ms "$BUSY_MS" --framing "$FRAMING" \
    --decoders "$DECODERS" --decoder-mib "$DECODER_MIB" | grep '^summary'
}
# The figures of a summary line: gap, gaps over 20 ms, decoder allocation,
# answers, peak RSS.
figures() {
  echo "$(bench_field "$1" loop_gap_max_ms) $(bench_field "$1" loop_gaps_over_20ms)" \
       "$(bench_field "$1" decoder_alloc_max_ms) $(bench_field "$1" answers) $(bench_field "$1" peak_rss)"
}
show() { # label figures
  read -r gap over alloc answers peak <<< "$2"
  printf '   %-6s loop gap %7.1f ms (%3d over 20 ms)  decoder alloc %7.2f ms  answers %4d  peak %6.1f MiB\n' \
    "$1" "$gap" "$over" "$alloc" "$answers" "$peak"
}

echo "== $DEVICES devices ($FRAMING, thread held up $BUSY_MS of every 300 ms) beside $DECODERS decoders of" \
     "$DECODER_MIB MiB, $SECONDS_EACH s a process, $ROUNDS rounds; load $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
: > "$WORK/this"; : > "$WORK/floor"; : > "$WORK/other"
for r in $(seq 1 "$ROUNDS"); do
  echo "round $r"
  if [ -n "${OTHER:-}" ] && [ $(( r % 2 )) -eq 0 ]; then
    other=$(figures "$(one "$OTHER" "$DEVICES")"); show other "$other"
  fi
  this=$(figures "$(one "$BENCH" "$DEVICES")"); show this "$this"
  if [ -n "${OTHER:-}" ] && [ $(( r % 2 )) -eq 1 ]; then
    other=$(figures "$(one "$OTHER" "$DEVICES")"); show other "$other"
  fi
  floor=$(figures "$(one "$BENCH" 0)"); show floor "$floor"
  echo "$this $(awk '{print $1}' <<< "$floor")" >> "$WORK/this"
  echo "$floor" >> "$WORK/floor"
  [ -z "${OTHER:-}" ] || echo "$other $(awk '{print $1}' <<< "$floor")" >> "$WORK/other"
done

summary() { # label file
  echo "   $1:"
  echo "     loop gap (ms):             $(awk '{print $1}' "$2" | bench_stats)"
  echo "     gaps over 20 ms:           $(awk '{print $2}' "$2" | bench_stats)"
  echo "     decoder alloc (ms):        $(awk '{print $3}' "$2" | bench_stats)"
  echo "     answers:                   $(awk '{print $4}' "$2" | bench_stats)"
  echo "     peak RSS (MiB):            $(awk '{print $5}' "$2" | bench_stats)"
  if [ "$(awk 'NF >= 6' "$2" | wc -l)" -gt 0 ]; then
    echo "     loop gap / floor's:        $(awk '{printf "%.2f\n", $1 / ($6 > 0 ? $6 : 1)}' "$2" | bench_stats)"
  fi
}
echo "-- min / median / max of $ROUNDS rounds:"
summary "this build" "$WORK/this"
[ -z "${OTHER:-}" ] || summary "the other build ($OTHER)" "$WORK/other"
summary "floor (decoders alone, this build)" "$WORK/floor"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
