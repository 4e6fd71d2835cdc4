# Sourced by the benchmarks' run.sh scripts (after they set ROOT and BUILD):
# a work folder that goes at exit together with every process whose pid was
# added to PIDS, and the check that the programs a run needs are built.

WORK="$(mktemp -d)"
PIDS=()
bench_cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap bench_cleanup EXIT

# bench_require PROGRAM...: each program is built, else the run stops and
# names the CMake targets to build (a program is named as its target).
bench_require() {
  local f targets=()
  for f in "$@"; do targets+=("$(basename "$f")"); done
  for f in "$@"; do
    [ -x "$f" ] || { echo "missing $f: build the targets ${targets[*]} first" >&2; exit 2; }
  done
}

# The wall clock in nanoseconds since 1970, read without starting a process
# (bash's EPOCHREALTIME, in microseconds), so that a time taken just before a
# program starts is the start of its process.
bench_now_ns() {
  local t="${EPOCHREALTIME/[.,]/}"
  echo "${t}000"
}

# bench_field LINE KEY: the value of "KEY=value" in LINE.
bench_field() {
  sed -n "s/.*[ :]$2=\([^ ]*\).*/\1/p" <<< "$1"
}

# Numbers on standard input, one a line: "min / median / max".
bench_stats() {
  sort -g | awk '{v[NR]=$1} END{if(NR==0){print "-"; exit} m=(NR%2)?v[(NR+1)/2]:(v[NR/2]+v[NR/2+1])/2; printf "%g / %g / %g\n", v[1], m, v[NR]}'
}

# bench_device_requests PORTS-FILE...: the requests the fake devices of these
# fake-device outputs (their PORT lines) have received so far, summed over
# the devices (`/__fake/info`, which counts every request but its own). Read
# between processes, the difference is the requests of the process between.
bench_device_requests() {
  awk '/^PORT /{print "url = \"http://127.0.0.1:" $2 "/__fake/info\""}' "$@" > "$WORK/info.conf"
  curl --silent --no-progress-meter --parallel --parallel-max 256 --config "$WORK/info.conf" \
    | grep -o '"requests":[0-9.e+]*' | awk -F: '{s += $2} END {printf "%d\n", s}'
}
