#!/usr/bin/env bash
# The start-up, the table builds and drawFrame in every mode give the same results when they
# are started from a stack skewed by 4, 8 or 12 bytes, as Windows may start a window procedure.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
for v in "${VARIANTS[@]}"; do
  status=0
  wine "$BUILD/tests/facetlab-stack-$v.exe" model.3ds >out 2>err || status=$?
  sed "s/^/facetlab-$v: /" out | tr -d '\r'
  [ "$status" = 0 ] || fail "facetlab-stack-$v ended with status $status: $(tr -d '\r' <err | head -3)"
  [ "$(grep -c 'as aligned' out)" = 4 ] || fail "facetlab-stack-$v did not run all four skews"
done
finish
