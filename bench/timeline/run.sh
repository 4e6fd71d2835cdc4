#!/usr/bin/env bash
# Timeline benchmark: zoom, hover and marker costs on the platform given
# (offscreen by default, PLATFORM=xvfb for a real X server), then Play and
# seeks against the RTSP test server on port 554 inside a private network
# namespace (tools/netns-run); nothing leaves loopback.
#
#   bench/timeline/run.sh [build-dir] [rounds]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
ROUNDS="${2:-20}"

if [ "${VELMORA_IN_NETNS:-}" != "1" ]; then
  exec "$ROOT/tools/netns-run" "$0" "$BUILD" "$ROUNDS"
fi

BENCH="$BUILD/bench/timeline/bench_timeline"
RTSP="$BUILD/tools/rtsp-server/rtsp-server"
source "$ROOT/bench/common/runsupport.sh"
bench_require "$RTSP" "$BENCH"

run() {
  if [ "${PLATFORM:-offscreen}" = "xvfb" ]; then
    xvfb-run -a -s "-screen 0 1920x1080x24" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$@"
  fi
}

echo "== paint: 4 bars x 1000 spans, ${PLATFORM:-offscreen}"
run "$BENCH" paint --spans 1000 --rounds "$ROUNDS" 2>/dev/null

"$RTSP" --port 554 --user admin --password bench > "$WORK/rtsp.log" 2>&1 &
PIDS+=($!)
for _ in $(seq 1 100); do grep -q ready "$WORK/rtsp.log" 2>/dev/null && break; sleep 0.1; done
echo "== play: 4 cells, ISAPI recordings from the RTSP server on 127.0.0.1:554, ${PLATFORM:-offscreen}"
run "$BENCH" play --rounds "$ROUNDS" 2>/dev/null
