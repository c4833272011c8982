# Shared helpers of the program tests, sourced by each: $1 is the build directory, $2 the sample model.
set -euo pipefail
BUILD="$1"
SAMPLE="$2"
VARIANTS=(avx512 avx2 avx sse41 sse3 sse2)
# The programs this processor runs, in RUNNABLE: the tests that draw images use these and say
# which they leave out (an AVX-512 program is built and disassembly-checked everywhere).
host_flags=" $(grep -m1 '^flags' /proc/cpuinfo 2>/dev/null | cut -d: -f2) "
host_runs() { # program
  local f
  case "$1" in
  avx512) for f in avx2 avx512f avx512bw avx512vl avx512dq; do [[ "$host_flags" == *" $f "* ]] || return 1; done ;;
  avx2) [[ "$host_flags" == *" avx2 "* ]] || return 1 ;;
  esac
}
runnable_programs() {
  RUNNABLE=()
  local v
  for v in "${VARIANTS[@]}"; do
    if host_runs "$v"; then RUNNABLE+=("$v"); else echo "SKIP: facetlab-$v: this processor lacks its instruction sets; its images are not tested here"; fi
  done
}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}
program() { echo "$BUILD/facetlab-$1"; }
# Three models of different shape, the sample among them, in the array models.
three_models() {
  "$BUILD/facetlab-make3ds" cube "$WORK/cube.3ds"
  "$BUILD/facetlab-make3ds" sphere 24 "$WORK/sphere.3ds"
  models=("$SAMPLE" "$WORK/cube.3ds" "$WORK/sphere.3ds")
}
