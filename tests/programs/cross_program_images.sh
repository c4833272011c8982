#!/usr/bin/env bash
# The programs that share a rotation form (the table's rotation column) draw byte-identical
# frame and depth images in every mode, over several models, rotation steps, zooms (far in
# included: corners clamped to the 16-bit range), the trail and a random light set; in a mode with
# float depths only the programs that also share the float lane width are compared (the sums
# differ in their last bits between widths). Every technique draws every one of these images, each
# compared with the same reference: the first program's of its key, drawn by the default
# technique. Every program renders every mode to a PNG.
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
render() { # program technique model mode step args... -> $WORK/<program>-<technique>.{frame,depth}
  local v="$1" technique="$2" model="$3" mode="$4" step="$5"; shift 5
  "$(program "$v")" --headless "$model" --mode "$mode" --step "$step" --technique "$technique" "$@" \
    --frame-out "$WORK/$v-$technique.frame" --depth-out "$WORK/$v-$technique.depth" ||
    fail "facetlab-$v --technique $technique exited with $? ($*)"
}
checked=0 compared=0
for model in "${models[@]}"; do
  for view in "${views[@]}"; do
    IFS='|' read -r step extra <<<"$view"
    read -ra args <<<"$extra"
    for mode in "${MODES[@]}"; do
      declare -A reference=()
      for v in "${RUNNABLE[@]}"; do
        key=$(image_key "$v" "$mode")
        for technique in "${TECHNIQUES[@]}"; do
          render "$v" "$technique" "$model" "$mode" "$step" "${args[@]}"
          if [ -z "${reference[$key]:-}" ]; then
            reference[$key]=$v-$technique
            continue
          fi
          for kind in frame depth; do
            cmp -s "$WORK/${reference[$key]}.$kind" "$WORK/$v-$technique.$kind" ||
              fail "$kind differs: facetlab-$v --technique $technique vs facetlab-${reference[$key]/-/ --technique }," \
                "$(basename "$model") mode $mode step $step $extra"
          done
          compared=$((compared + 1))
        done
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
echo "$checked views drawn by ${#TECHNIQUES[@]} techniques, $compared pairs of images compared"
[ "$compared" -gt 0 ] || fail "no two programs share a rotation form: nothing was compared"
finish
