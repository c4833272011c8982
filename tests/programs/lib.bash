# Shared helpers of the program tests, sourced by each: $1 is the build directory, $2 the sample model.
set -euo pipefail
BUILD="$1"
SAMPLE="$2"
VARIANTS=(avx sse41 sse3 sse2)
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
