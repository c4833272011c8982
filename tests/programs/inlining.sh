#!/usr/bin/env bash
# The row walk of the shared skeleton is inlined into each mode's triangle routine in every
# program: an out-of-line walk costs the flat mode a fifth of its frame, and only the symbols
# show it. The drawing instantiation prints as PrefixPass<(FrameStage)4>.
source "$(dirname "$0")/lib.bash"
command -v nm >/dev/null || { echo "SKIP: nm (binutils) is not installed"; exit 0; }
for v in "${PROGRAMS[@]}"; do
  symbols=$(nm -C "$(program "$v")")
  # A program without symbols would pass every check below.
  grep -q ' drawFrame()' <<<"$symbols" || fail "facetlab-$v: no symbol table to check"
  walks=$(grep -E 'walk(Rows|Triangle)<PrefixPass<\(FrameStage\)4>' <<<"$symbols" || true)
  [ -z "$walks" ] || fail "facetlab-$v: the row walk is out of line: $walks"
done
finish
