# Shared helpers of the program tests, sourced by each: $1 is the build directory, $2 the sample model.
set -euo pipefail
BUILD="$1"
SAMPLE="$2"
# The programs (the build's programs.tsv, written from variants/programs.txt), best first, each
# row's fields in the associative arrays below; and the render modes, as the programs list them.
# A Windows build reads the table of its own build directory and the modes of the Linux build's.
declare -A FEATURES SETS CODE ROTATION WRITES LANES FLOAT_LANES BUMP BLOCK
PROGRAMS=()
while IFS=$'\t' read -r name features sets code rotation writes lanes float_lanes bump block; do
  [[ "$name" == \#* || -z "$name" ]] && continue
  PROGRAMS+=("$name")
  FEATURES[$name]=$features SETS[$name]=$sets CODE[$name]=${code#-} ROTATION[$name]=$rotation
  WRITES[$name]=$writes LANES[$name]=$lanes FLOAT_LANES[$name]=$float_lanes BUMP[$name]=$bump BLOCK[$name]=$block
done <"$BUILD/programs.tsv"
[ "${#PROGRAMS[@]}" -gt 0 ] || { echo "FAIL: no programs in $BUILD/programs.tsv"; exit 1; }
BASELINE=${PROGRAMS[-1]} # the last row: every x86-64 processor runs it
# The Linux programs: this build's, or for a Windows build the Linux build named by $3.
LINUX_PROGRAMS=$BUILD
[ -x "$BUILD/facetlab-$BASELINE" ] || LINUX_PROGRAMS=${3:-$BUILD}
# The bench tools read the programs and the modes from the same build.
export FACETLAB_BUILD=$LINUX_PROGRAMS
# Which programs this processor runs (the others are built and checked, but not run).
runs_here() { "$LINUX_PROGRAMS/facetlab-$1" --check-processor 2>/dev/null; }
RUNNABLE=()
if [ -x "$LINUX_PROGRAMS/facetlab-$BASELINE" ]; then
  for v in "${PROGRAMS[@]}"; do
    if runs_here "$v"; then RUNNABLE+=("$v"); else echo "NOTE: this processor does not run facetlab-$v; its runs are left out"; fi
  done
fi
# The render modes as the baseline program lists them (frame/modes.def): number, name, depth
# format, group width, peer mode, reciprocal (estimate: the mode's pixels follow the
# processor's reciprocal estimate; exact: the rules alone fix them) and what draws it (technique:
# the technique chosen; line drawer: its own in every technique). ESTIMATE is the estimate's
# fingerprint on this processor, as --version names it. TECHNIQUES are the techniques that walk
# the triangles, the default first, as --list-modes --json names them.
MODES=()
TECHNIQUES=()
declare -A MODE_NAME MODE_DEPTH MODE_GROUP MODE_PEER MODE_RECIPROCAL MODE_DRAWN_BY
ESTIMATE=unknown
if [ -x "$LINUX_PROGRAMS/facetlab-$BASELINE" ]; then
  while IFS=$'\t' read -r number name depth group peer reciprocal drawn_by; do
    MODES+=("$number")
    MODE_NAME[$number]=$name MODE_DEPTH[$number]=$depth MODE_GROUP[$number]=$group MODE_PEER[$number]=$peer
    MODE_RECIPROCAL[$number]=$reciprocal MODE_DRAWN_BY[$number]=$drawn_by
  done < <("$LINUX_PROGRAMS/facetlab-$BASELINE" --list-modes)
  read -ra TECHNIQUES < <("$LINUX_PROGRAMS/facetlab-$BASELINE" --list-modes --json |
    sed -n 's/^ "techniques": \[\(.*\)\],.*/\1/p' | tr -d '",')
  [ "${#TECHNIQUES[@]}" -gt 0 ] || { echo "FAIL: --list-modes --json names no technique"; exit 1; }
  ESTIMATE=$("$LINUX_PROGRAMS/facetlab-$BASELINE" --version | sed -n 's/^reciprocal estimate //p')
fi
# Programs whose images must be byte-identical in a mode share a key: the rotation form, and in
# a mode with float depths also the float-depth lane count (the float sums differ in their last
# bits between lane widths).
image_key() { # program, mode
  local key=${ROTATION[$1]}
  # the float-depth lanes, and whether the span's last group is masked or drawn pixel by pixel
  if [ "${MODE_DEPTH[$2]}" = float ]; then
    key+=":${FLOAT_LANES[$1]}"
    [ "${WRITES[$1]}" = lanemask ] && key+=masked-tail
  fi
  echo "$key"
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
