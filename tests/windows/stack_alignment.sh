#!/usr/bin/env bash
# The start-up, the table builds and every mode, drawn whole and in bands, give the same results
# when they are started from a stack skewed by any multiple of 4 bytes from a 64-byte boundary,
# as Windows may start a window procedure or a thread: in every program the processor runs.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
for v in "${RUNNABLE[@]}"; do
  status=0
  wine "$BUILD/tests/facetlab-stack-$v.exe" model.3ds >out 2>err || status=$?
  sed "s/^/facetlab-$v: /" out | tr -d '\r'
  [ "$status" = 0 ] || fail "facetlab-stack-$v ended with status $status: $(tr -d '\r' <err | head -3)"
  [ "$(grep -c 'as aligned' out)" = 16 ] || fail "facetlab-stack-$v did not run all sixteen skews"
done
finish
