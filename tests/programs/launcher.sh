#!/usr/bin/env bash
# tools/facetlab, the launcher of the source tree: where the build is missing or not yet built,
# it says which command builds it, and never that no program runs on this processor; where it is
# built, it starts the best program this processor runs.
source "$(dirname "$0")/lib.bash"
launcher="$(dirname "$0")/../../tools/facetlab"
run() { # expected status, text expected on stderr, then the environment's FACETLAB_BUILD
  local want=$1 text=$2 got=0
  FACETLAB_BUILD=$3 "$launcher" --version >"$WORK/out" 2>"$WORK/err" || got=$?
  [ "$got" = "$want" ] && { [ -z "$text" ] || grep -qF -- "$text" "$WORK/err"; } ||
    fail "FACETLAB_BUILD=$3 tools/facetlab: status $got, not $want, or no \"$text\" in: $(cat "$WORK/err")"
}
# No build where FACETLAB_BUILD points.
run 1 "no program table $WORK/none/programs.tsv: FACETLAB_BUILD names no build of facetlab" "$WORK/none"
# Configured but not built: the table is there, none of its programs.
mkdir "$WORK/configured"
cp "$BUILD/programs.tsv" "$WORK/configured/"
run 1 "none of the programs of $WORK/configured/programs.tsv is in $WORK/configured; build them: cmake --build $WORK/configured --target programs" \
  "$WORK/configured"
grep -q "runs on this processor" "$WORK/err" && fail "an unbuilt tree is said to have no program for this processor"
# Built: the best program this processor runs.
run 0 "" "$BUILD"
grep -qx "variant ${RUNNABLE[0]}, built for ${SETS[${RUNNABLE[0]}]}" "$WORK/out" ||
  fail "tools/facetlab started $(sed -n 2p "$WORK/out"), not facetlab-${RUNNABLE[0]}"
finish
