#!/usr/bin/env bash
# The programs that share a rotation form (avx512, avx2, avx, sse41, sse3) draw byte-identical
# frame and depth images in every mode, over several models, rotation steps, zooms, the trail and a
# random light set; in mode 9 the float depths of avx, avx2 and avx512 follow their own lane widths
# and may differ in their last bits, so there only sse41 and sse3 are compared. Every program, sse2
# included, renders every mode to a PNG. Programs this processor cannot run are left out.
source "$(dirname "$0")/lib.bash"
runnable_programs
three_models
# step, extra arguments
views=(
  "0|"
  "37|--zoom-in 3"
  "200|--trail --frames 3"
  "99|--lights 4321 --zoom-out 2"
  "128|--zoom-in 40"
)
render() { # variant model mode step args... -> $WORK/out.<variant>.{frame,depth}
  local v="$1" model="$2" mode="$3" step="$4"; shift 4
  "$(program "$v")" --headless "$model" --mode "$mode" --step "$step" "$@" \
    --frame-out "$WORK/$v.frame" --depth-out "$WORK/$v.depth" || fail "facetlab-$v exited with $? ($*)"
}
checked=0
for model in "${models[@]}"; do
  for view in "${views[@]}"; do
    IFS='|' read -r step extra <<<"$view"
    read -ra args <<<"$extra"
    for mode in 0 1 2 3 4 5 6 7 8 9; do
      for v in "${RUNNABLE[@]}"; do render "$v" "$model" "$mode" "$step" "${args[@]}"; done
      reference=sse3
      compare=(avx512 avx2 avx sse41)
      [ "$mode" = 9 ] && compare=(sse41)
      for v in "${compare[@]}"; do
        host_runs "$v" || continue
        for kind in frame depth; do
          cmp -s "$WORK/$reference.$kind" "$WORK/$v.$kind" ||
            fail "$kind differs: facetlab-$v vs facetlab-$reference, $(basename "$model") mode $mode step $step $extra"
        done
      done
      checked=$((checked + 1))
    done
  done
done
for v in "${RUNNABLE[@]}"; do
  for mode in 0 1 2 3 4 5 6 7 8 9; do
    "$(program "$v")" --headless "$SAMPLE" --mode "$mode" --step 20 --png "$WORK/$v-$mode.png" ||
      fail "facetlab-$v mode $mode wrote no PNG"
  done
done
echo "$checked views compared"
finish
