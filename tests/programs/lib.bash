# Shared helpers of the program tests, sourced by each: $1 is the build directory, $2 the sample model.
set -euo pipefail
BUILD="$1"
SAMPLE="$2"
# The programs (the build's programs.tsv, written from variants/programs.txt), best first, each
# row's fields in the associative arrays below; and the render modes, as the programs list them.
# A Windows build reads the table of its own build directory and the modes of the Linux build's.
# OTHER_PROGRAMS are the rows of the table's other architecture (#other lines), which this build
# does not make: their fields are there for the images they share with this build's programs.
# TABLE_PROGRAMS are both, in the table's order.
declare -A FEATURES SETS CODE ROTATION WRITES LANES FLOAT_LANES BUMP BLOCK ARCH
PROGRAMS=() OTHER_PROGRAMS=() TABLE_PROGRAMS=()
while IFS=$'\t' read -ra row; do
  case "${row[0]:-#}" in
  "#other")
    row=("${row[@]:1}")
    OTHER_PROGRAMS+=("${row[0]}")
    ;;
  "#"*) continue ;;
  *) PROGRAMS+=("${row[0]}") ;;
  esac
  name=${row[0]}
  TABLE_PROGRAMS+=("$name")
  FEATURES[$name]=${row[1]} SETS[$name]=${row[2]} CODE[$name]=${row[3]#-} ROTATION[$name]=${row[4]}
  WRITES[$name]=${row[5]} LANES[$name]=${row[6]} FLOAT_LANES[$name]=${row[7]} BUMP[$name]=${row[8]}
  BLOCK[$name]=${row[9]} ARCH[$name]=${row[10]}
done <"$BUILD/programs.tsv"
[ "${#PROGRAMS[@]}" -gt 0 ] || { echo "FAIL: no programs in $BUILD/programs.tsv"; exit 1; }
BASELINE=${PROGRAMS[-1]} # the last row: every processor of the build's architecture runs it
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
# A cross build whose programs run under an emulator (its file emulator holds the command, as the
# aarch64 preset writes it) starts each of them through a starter in $WORK/run: RUN is where the
# programs are started from, the build itself elsewhere.
RUN=$BUILD
if [ -s "$BUILD/emulator" ]; then
  RUN=$WORK/run
  mkdir "$RUN"
  for file in "$BUILD"/facetlab-*; do
    [ -x "$file" ] || continue
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$(cat "$BUILD/emulator")" "$file" >"$RUN/${file##*/}"
    chmod +x "$RUN/${file##*/}"
  done
fi
# The Linux programs: this build's, or for a Windows build the Linux build named by $3.
LINUX_PROGRAMS=$RUN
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
# A program as it is started, and its file (which the disassembly checks read).
program() { echo "$RUN/facetlab-$1"; }
binary() { echo "$BUILD/facetlab-$1"; }
# Three models of different shape, the sample among them, in the array models.
three_models() {
  "$RUN/facetlab-make3ds" cube "$WORK/cube.3ds"
  "$RUN/facetlab-make3ds" sphere 24 "$WORK/sphere.3ds"
  models=("$SAMPLE" "$WORK/cube.3ds" "$WORK/sphere.3ds")
}
