#!/usr/bin/env bash
# Playback benchmark: a day picked with 4 recorders x 16 channels (half LAPI,
# half ISAPI, 250 recordings a channel, ISAPI in pages of 100) on fake devices,
# against the same searches alone, picks and floor rounds in turn. Runs inside a private network namespace
# (tools/netns-run); nothing leaves loopback.
#
#   bench/playback/run.sh [build-dir] [recorders] [channels] [recordings] [picks]
#
# Defaults: build-dir = build, 4 recorders, 16 channels, 250 recordings, 20
# picks. AUTH=none: the recorders ask for no login (default: Digest).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
RECORDERS="${2:-4}"
CHANNELS="${3:-16}"
RECORDINGS="${4:-250}"
PICKS="${5:-20}"
DAY=2019-06-01

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  exec "$ROOT/tools/netns-run" "$0" "$BUILD" "$RECORDERS" "$CHANNELS" "$RECORDINGS" "$PICKS"
fi

FAKE="$BUILD/tools/fake-device/fake-device"
BENCH="$BUILD/bench/playback/bench_playback"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$FAKE" "$BENCH"

AUTH_ARGS=()
if [ "${AUTH:-digest}" = "digest" ]; then AUTH_ARGS=(--auth digest --user admin --password admin); fi
LAPI=$(( (RECORDERS + 1) / 2 ))
ISAPI=$(( RECORDERS / 2 ))
# One process per recorder: a fake device answers one request at a time, as a
# recorder of its own would, and the recorders answer side by side.
start_recorder() { # protocol index
  "$FAKE" --protocol "$1" --kind recorder --count 1 --channels "$CHANNELS" --port 0 \
    ${AUTH_ARGS[@]+"${AUTH_ARGS[@]}"} \
    --record-date "$DAY" --record-count "$RECORDINGS" --page-limit 100 > "$WORK/$1.$2" 2> "$WORK/$1.$2.err" &
  PIDS+=($!)
}
for i in $(seq 1 "$LAPI"); do start_recorder lapi "$i"; done
for i in $(seq 1 "$ISAPI"); do start_recorder isapi "$i"; done
for f in "$WORK"/lapi.[0-9] "$WORK"/isapi.[0-9]; do
  [ -e "$f" ] || continue
  for _ in $(seq 1 100); do grep -q '^READY' "$f" 2>/dev/null && break; sleep 0.1; done
  grep -q '^READY' "$f" || { echo "fake-device ($f) did not start:"; cat "$f.err"; exit 1; }
done
cat "$WORK"/lapi.[0-9] > "$WORK/lapi" 2>/dev/null || : > "$WORK/lapi"
cat "$WORK"/isapi.[0-9] > "$WORK/isapi" 2>/dev/null || : > "$WORK/isapi"

ARGS=(--lapi-ports-file "$WORK/lapi" --isapi-ports-file "$WORK/isapi" --channels "$CHANNELS"
      --recordings "$RECORDINGS" --date "$DAY" --picks "$PICKS")
# Picks and floor rounds (the same searches alone, in the same process) in
# turn: A B A B ...; each pick is compared with the floor round before it.
echo "== picks and floor in turn: $LAPI LAPI + $ISAPI ISAPI recorders x $CHANNELS channels x $RECORDINGS recordings, $PICKS picks, load $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$BENCH" --interleave "${ARGS[@]}" > "$WORK/picks.out" 2> "$WORK/picks.err" \
  || { cat "$WORK/picks.out"; tail -5 "$WORK/picks.err"; exit 1; }
grep -v '^ready' "$WORK/picks.out"
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
