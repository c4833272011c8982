#!/usr/bin/env bash
# The ARM programs draw the x86 programs' images: in every mode whose pixels the rules alone fix
# (--list-modes: exact), frame and depth byte for byte equal to those of the x86 program of the
# same images (the same rotation form, and in a float-depth mode the same float lanes:
# facetlab-sse41's four), on three models, at several steps and zooms, with the trail and a
# random light set, on one thread and in bands, by every technique: the default one in every
# view, the others (slower under emulation) in the views of OTHER_TECHNIQUE_VIEWS. The modes that
# take the processor's reciprocal estimate follow ARM's own, an estimate family of its own, held
# to its recorded rows by tests/programs/image_hashes.sh.
# Usage: images.sh ARM_BUILD SAMPLE_MODEL X86_BUILD
source "$(dirname "$0")/../programs/lib.bash"
X86=${3:-}
[ -x "$X86/facetlab-make3ds" ] || { echo "FAIL: no x86 build at '$X86' (cmake --workflow --preset release first)"; exit 1; }
three_models
views=(
  "0|"
  "37|--zoom-in 3"
  "200|--trail --frames 3"
  "99|--lights 4321 --zoom-out 2 --threads 3"
  "128|--zoom-in 40 --threads 7"
)
# The views (their indices in views) the techniques other than the default draw as well: the plain
# one, the trail's and the clamped corners' in bands.
OTHER_TECHNIQUE_VIEWS=(0 2 4)
# The x86 program whose images an ARM program's are in a mode: the first of the table with the
# same image key that this machine runs.
x86_peer() { # program mode
  local w
  for w in "${OTHER_PROGRAMS[@]}"; do
    [ "${ARCH[$w]}" = x86 ] && [ "$(image_key "$w" "$2")" = "$(image_key "$1" "$2")" ] || continue
    [ -x "$X86/facetlab-$w" ] && "$X86/facetlab-$w" --check-processor 2>/dev/null && { echo "$w"; return; }
  done
  return 0
}
job() { # arm-program x86-program model view mode techniques
  local v=$1 w=$2 model=$3 step extra out technique
  IFS='|' read -r step extra <<<"$4"
  read -ra args <<<"$extra"
  # The x86 program draws on one thread by its default technique: the ARM images of every
  # technique, in bands too, are compared with its one-thread images.
  read -ra x86args <<<"${extra%%--threads*}"
  out="$WORK/$v-$w-$(basename "$model")-$step-$5"
  "$X86/facetlab-$w" --headless "$model" --mode "$5" --step "$step" "${x86args[@]}" \
    --frame-out "$out.x86.frame" --depth-out "$out.x86.depth" || { echo "FAIL: facetlab-$w exited with $?"; return; }
  for technique in $6; do
    "$RUN/facetlab-$v" --headless "$model" --mode "$5" --step "$step" --technique "$technique" "${args[@]}" \
      --frame-out "$out.arm.frame" --depth-out "$out.arm.depth" ||
      { echo "FAIL: facetlab-$v --technique $technique exited with $?"; continue; }
    for kind in frame depth; do
      cmp -s "$out.arm.$kind" "$out.x86.$kind" ||
        echo "FAIL: $kind differs: facetlab-$v --technique $technique vs facetlab-$w," \
          "$(basename "$model") mode $5 step $step $extra"
    done
    echo "compared"
  done
  rm -f "$out".*
}
export -f job
export RUN X86 WORK
estimate=()
for v in "${RUNNABLE[@]}"; do
  for mode in "${MODES[@]}"; do
    if [ "${MODE_RECIPROCAL[$mode]}" = estimate ]; then
      estimate+=("$mode")
      continue
    fi
    w=$(x86_peer "$v" "$mode")
    [ -n "$w" ] || { fail "no x86 program in $X86 draws the images of facetlab-$v in mode $mode here"; continue; }
    for model in "${models[@]}"; do
      for i in "${!views[@]}"; do
        techniques=${TECHNIQUES[0]}
        [[ " ${OTHER_TECHNIQUE_VIEWS[*]} " == *" $i "* ]] && techniques="${TECHNIQUES[*]}"
        printf '%s\0%s\0%s\0%s\0%s\0%s\0' "$v" "$w" "$model" "${views[$i]}" "$mode" "$techniques"
      done
    done
  done
done | xargs -0 -n 6 -P 8 bash -c 'job "$@"' _ >"$WORK/results"
while read -r line; do fail "${line#FAIL: }"; done < <(grep '^FAIL' "$WORK/results" || true)
compared=$(grep -c '^compared' "$WORK/results" || true)
[ "$compared" -gt 0 ] || fail "no image was compared"
echo "$compared views compared byte for byte with the x86 programs' images (${TECHNIQUES[*]})"
echo "NOTE: modes $(printf '%s\n' "${MODES[@]}" | while read -r m; do [ "${MODE_RECIPROCAL[$m]}" = estimate ] && echo "$m"; done | paste -sd, -) follow the reciprocal estimate $ESTIMATE: held to their own recorded rows (image_hashes.sh), not to x86's"
finish
