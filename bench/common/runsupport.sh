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
