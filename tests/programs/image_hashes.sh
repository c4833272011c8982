#!/usr/bin/env bash
# An absolute net under the images: the SHA-256 of the frame and depth buffers of every program,
# for a fixed set of models, modes and views, recorded in image_hashes.txt. The other image tests
# compare program with program or threads with one thread, so a change that moves every pixel
# alike in the shared walk passes them; this one does not. A change that means to move pixels
# rewrites the table in the same commit and says why:
#   bash tests/programs/image_hashes.sh build/release build/release/models/torusknot.3ds --write
source "$(dirname "$0")/lib.bash"
TABLE="$(dirname "$0")/image_hashes.txt"
WRITE="${3:-}"
"$BUILD/facetlab-make3ds" cube "$WORK/cube.3ds"
"$BUILD/facetlab-make3ds" sphere 24 "$WORK/sphere24.3ds"
model_path() { # sample | cube | sphere24
  if [ "$1" = sample ]; then echo "$SAMPLE"; else echo "$WORK/$1.3ds"; fi
}
# program model mode step frames zoom trail lights -> "frame-hash depth-hash"
hashes() {
  local args=(--headless "$(model_path "$2")" --mode "$3" --step "$4" --frames "$5")
  case "$6" in
    0) ;;
    -*) args+=(--zoom-out "${6#-}") ;;
    *) args+=(--zoom-in "${6#+}") ;;
  esac
  [ "$7" = 1 ] && args+=(--trail)
  [ "$8" != - ] && args+=(--lights "$8")
  "$(program "$1")" "${args[@]}" --frame-out "$WORK/frame" --depth-out "$WORK/depth" ||
    { echo "FAIL: facetlab-$1 ${args[*]} exited with $?" >&2; return 1; }
  echo "$(sha256sum <"$WORK/frame" | cut -c1-64) $(sha256sum <"$WORK/depth" | cut -c1-64)"
}
modes="${MODES[*]}"
# step frames zoom trail lights
views=("0 1 0 0 -" "37 1 +3 0 -" "200 3 0 1 -" "99 1 -2 0 4321" "128 1 +40 0 -")

if [ "$WRITE" = --write ]; then
  {
    echo "# program model mode step frames zoom trail lights frame-sha256 depth-sha256"
    echo "# written by tests/programs/image_hashes.sh --write; see that script before changing a line"
    # A program this processor cannot run keeps the rows recorded where it ran.
    for v in "${VARIANTS[@]}"; do
      if ! runs_here "$v"; then
        grep "^$v " "$TABLE" || true
        continue
      fi
      for model in sample cube sphere24; do
        for mode in $modes; do
          for view in "${views[@]}"; do
            read -r step frames zoom trail lights <<<"$view"
            # The extreme zoom on the sample model only.
            [ "$zoom" = +40 ] && [ "$model" != sample ] && continue
            echo "$v $model $mode $view $(hashes "$v" "$model" "$mode" $view)"
          done
        done
      done
    done
  } >"$TABLE.new"
  mv "$TABLE.new" "$TABLE"
  echo "wrote $(grep -vc '^#' "$TABLE") rows to $TABLE"
  exit 0
fi

# Every program the build makes and every mode has rows: a new one is not silently unchecked.
# A program this processor cannot run keeps its recorded rows, unchecked here.
for v in "${RUNNABLE[@]}"; do
  for mode in $modes; do
    grep -q "^$v [a-z0-9]* $mode " "$TABLE" ||
      fail "no recorded hashes for facetlab-$v mode $mode: run this script with --write and review the change"
  done
done
checked=0
while read -r v model mode step frames zoom trail lights frame depth; do
  case "$v" in '#'* | '') continue ;; esac
  [ -x "$(program "$v")" ] || { fail "facetlab-$v is in the table but not built"; continue; }
  runs_here "$v" || continue
  got=$(hashes "$v" "$model" "$mode" "$step" "$frames" "$zoom" "$trail" "$lights") || { fail "run failed"; continue; }
  [ "$got" = "$frame $depth" ] ||
    fail "facetlab-$v $model mode $mode step $step frames $frames zoom $zoom trail $trail lights $lights:" \
      "frame/depth hashes $got, recorded $frame $depth"
  checked=$((checked + 1))
done <"$TABLE"
echo "$checked image pairs checked against their recorded hashes"
finish
