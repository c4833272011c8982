#!/usr/bin/env bash
# The programs that share a rotation form (the table's rotation column) draw byte-identical
# frame and depth images in every mode, over several models, rotation steps, zooms, the trail and
# a random light set; in a mode with float depths only the programs that also share the float
# lane width are compared (the sums differ in their last bits between widths). Every program
# renders every mode to a PNG.
source "$(dirname "$0")/lib.bash"
three_models
# step, extra arguments
views=(
  "0|"
  "37|--zoom-in 3"
  "200|--trail --frames 3"
  "99|--lights 4321 --zoom-out 2"
  "128|--zoom-in 40"
)
render() { # program model mode step args... -> $WORK/<program>.{frame,depth}
  local v="$1" model="$2" mode="$3" step="$4"; shift 4
  "$(program "$v")" --headless "$model" --mode "$mode" --step "$step" "$@" \
    --frame-out "$WORK/$v.frame" --depth-out "$WORK/$v.depth" || fail "facetlab-$v exited with $? ($*)"
}
checked=0 compared=0
for model in "${models[@]}"; do
  for view in "${views[@]}"; do
    IFS='|' read -r step extra <<<"$view"
    read -ra args <<<"$extra"
    for mode in "${MODES[@]}"; do
      declare -A reference=()
      for v in "${RUNNABLE[@]}"; do
        render "$v" "$model" "$mode" "$step" "${args[@]}"
        key=$(image_key "$v" "$mode")
        if [ -z "${reference[$key]:-}" ]; then
          reference[$key]=$v
          continue
        fi
        for kind in frame depth; do
          cmp -s "$WORK/${reference[$key]}.$kind" "$WORK/$v.$kind" ||
            fail "$kind differs: facetlab-$v vs facetlab-${reference[$key]}, $(basename "$model") mode $mode step $step $extra"
        done
        compared=$((compared + 1))
      done
      unset reference
      checked=$((checked + 1))
    done
  done
done
for v in "${RUNNABLE[@]}"; do
  for mode in "${MODES[@]}"; do
    "$(program "$v")" --headless "$SAMPLE" --mode "$mode" --step 20 --png "$WORK/$v-$mode.png" ||
      fail "facetlab-$v mode $mode wrote no PNG"
  done
done
echo "$checked views drawn, $compared pairs of images compared"
[ "$compared" -gt 0 ] || fail "no two programs share a rotation form: nothing was compared"
finish
