#!/usr/bin/env bash
# The light tables, textures and the prepared mesh are the same in every program, with the
# default lights and after a random light set.
source "$(dirname "$0")/lib.bash"

for seed in none 1234 24074; do
  for v in "${RUNNABLE[@]}"; do
    mkdir -p "$WORK/$seed/$v"
    args=(--headless "$SAMPLE" --frames 0 --dump-tables "$WORK/$seed/$v" --dump-mesh "$WORK/$seed/$v/mesh.txt")
    [ "$seed" = none ] || args+=(--lights "$seed")
    "$(program "$v")" "${args[@]}" || fail "$v --lights $seed exited with $?"
  done
  first=${RUNNABLE[0]}
  for v in "${RUNNABLE[@]:1}"; do
    for f in shademap.bin spotmap.bin stripe.bin heightmap.bin mesh.txt; do
      cmp -s "$WORK/$seed/$first/$f" "$WORK/$seed/$v/$f" || fail "$f differs between $first and $v (lights $seed)"
    done
  done
done
# The default and a random light set give different tables.
cmp -s "$WORK/none/$first/shademap.bin" "$WORK/1234/$first/shademap.bin" && fail "--lights did not change the shade map"
for f in shademap.bin spotmap.bin stripe.bin; do
  [ "$(stat -c %s "$WORK/none/$first/$f")" = 1048576 ] || fail "$f is not 262144 32-bit entries"
done
[ "$(stat -c %s "$WORK/none/$first/heightmap.bin")" = 262144 ] || fail "heightmap.bin is not 262144 bytes"
finish
