#!/usr/bin/env bash
# An absolute net under the images: the SHA-256 of the frame and depth buffers of every program,
# for a fixed set of models, modes and views, recorded in image_hashes.txt. The other image tests
# compare program with program or threads with one thread, so a change that moves every pixel
# alike in the shared walk passes them; this one does not. A change that means to move pixels
# rewrites the table in the same commit and says why:
#   bash tests/programs/image_hashes.sh build/release build/release/models/torusknot.3ds --write
# The rows of a mode whose pixels follow the processor's reciprocal estimate (--list-modes says
# estimate) hold the estimate's fingerprint (--version) in their estimate column, one set of rows
# per family of processors; every other row holds -. A processor of a family with no rows has
# those rows left unchecked, with a note, and --write adds its family's rows beside the others.
# A program with no rows of its own in a mode is checked against the rows of the first program of
# the table whose images in that mode are the same (image_key: the programs the cross-program
# tests hold byte-identical), so a new program that takes no technique of its own needs no rows;
# --write adds rows only where a program's images need them. Rows of a mode the build does not
# list (the example mode's, in a build without it) are kept, unchecked, and so are the rows of
# the programs of the table's other architecture (x86 or ARM), which serve this build's programs
# where their images are the same. Every technique is checked against the same rows (they draw
# the same pixels), which --write records by the default one.
source "$(dirname "$0")/lib.bash"
TABLE="$(dirname "$0")/image_hashes.txt"
WRITE="${3:-}"
"$RUN/facetlab-make3ds" cube "$WORK/cube.3ds"
"$RUN/facetlab-make3ds" sphere 24 "$WORK/sphere24.3ds"
model_path() { # sample | cube | sphere24
  if [ "$1" = sample ]; then echo "$SAMPLE"; else echo "$WORK/$1.3ds"; fi
}
# program model mode step frames zoom trail lights [technique] -> "frame-hash depth-hash"
hashes() {
  local args=(--headless "$(model_path "$2")" --mode "$3" --step "$4" --frames "$5")
  [ -z "${9:-}" ] || args+=(--technique "$9")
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

# The estimate column of a mode's rows on this processor.
estimate_of() { if [ "${MODE_RECIPROCAL[$1]}" = estimate ]; then echo "$ESTIMATE"; else echo -; fi; }
record_command="bash tests/programs/image_hashes.sh $BUILD $SAMPLE --write"
declare -A WRITTEN # "PROGRAM MODE ESTIMATE" of the rows --write has written so far
has_rows() { # program mode estimate
  [ -n "${WRITTEN["$1 $2 $3"]:-}" ] || grep -q "^$1 [a-z0-9]* $2 [^ ]* [^ ]* [^ ]* [^ ]* [^ ]* $3 " "$TABLE"
}
# The program whose recorded rows a program's images in a mode are checked against: its own, or
# the first program's with the same images; nothing where none has rows.
rows_for() { # program mode estimate
  local w
  for w in "$1" "${TABLE_PROGRAMS[@]}"; do
    [ "$w" = "$1" ] || [ "$(image_key "$w" "$2")" = "$(image_key "$1" "$2")" ] || continue
    has_rows "$w" "$2" "$3" && { echo "$w"; return; }
  done
  return 0
}

if [ "$WRITE" = --write ]; then
  {
    echo "# program model mode step frames zoom trail lights estimate frame-sha256 depth-sha256"
    echo "# written by tests/programs/image_hashes.sh --write; see that script before changing a line"
    # Where each estimate family's rows were recorded, kept from the table as written by hand.
    grep "^# estimate " "$TABLE" || true
    # A program this processor cannot run, or this build does not make, keeps the rows recorded
    # where it ran, and every program the rows of the other estimate families.
    for v in "${TABLE_PROGRAMS[@]}"; do
      if [[ " ${OTHER_PROGRAMS[*]} " == *" $v "* ]] || ! runs_here "$v"; then
        grep "^$v " "$TABLE" || true
        continue
      fi
      for model in sample cube sphere24; do
        for mode in $modes; do
          estimate=$(estimate_of "$mode")
          rows=$(rows_for "$v" "$mode" "$estimate")
          [ -z "$rows" ] || [ "$rows" = "$v" ] || continue
          WRITTEN["$v $mode $estimate"]=1
          for view in "${views[@]}"; do
            read -r step frames zoom trail lights <<<"$view"
            # The extreme zoom on the sample model only.
            [ "$zoom" = +40 ] && [ "$model" != sample ] && continue
            echo "$v $model $mode $view $estimate $(hashes "$v" "$model" "$mode" $view)"
          done
          [ "$estimate" = - ] && continue
          awk -v v="$v" -v m="$model" -v mode="$mode" -v e="$estimate" \
            '$1 == v && $2 == m && $3 == mode && $9 != e' "$TABLE"
        done
        awk -v v="$v" -v m="$model" -v listed=" $modes " \
          '$1 == v && $2 == m && index(listed, " " $3 " ") == 0' "$TABLE"
      done
    done
  } >"$TABLE.new"
  mv "$TABLE.new" "$TABLE"
  echo "wrote $(grep -vc '^#' "$TABLE") rows to $TABLE"
  exit 0
fi

# Every program the build makes and every mode has rows (its own or another's): a new one is not
# silently unchecked. A program this processor cannot run keeps its recorded rows, unchecked
# here; so does a mode that follows the estimate where this processor's family has no rows, with
# one note a program.
declare -A CHECKED_AS # "ROWS-PROGRAM MODE": the runnable programs checked against those rows
for v in "${RUNNABLE[@]}"; do
  unrecorded=()
  for mode in $modes; do
    estimate=$(estimate_of "$mode")
    rows=$(rows_for "$v" "$mode" "$estimate")
    if [ -n "$rows" ]; then
      CHECKED_AS["$rows $mode"]+=" $v"
    elif [ "$estimate" = - ]; then
      fail "no recorded hashes for facetlab-$v mode $mode: run this script with --write and review the change"
    else
      unrecorded+=("$mode")
    fi
  done
  [ ${#unrecorded[@]} -eq 0 ] && continue
  list=${unrecorded[*]}
  echo "NOTE: no recorded hashes of facetlab-$v in mode${unrecorded[1]+s} ${list// /, } for this processor's" \
    "reciprocal estimate $ESTIMATE, left unchecked; to record them: $record_command"
done
checked=0
declare -A UNLISTED # rows of a mode this build does not list (an example build's), by mode
while read -r v model mode step frames zoom trail lights estimate frame depth; do
  case "$v" in '#'* | '') continue ;; esac
  [[ " ${OTHER_PROGRAMS[*]} " == *" $v "* ]] || [ -x "$(program "$v")" ] ||
    { fail "facetlab-$v is in the table but not built"; continue; }
  [ -n "${MODE_NAME[$mode]+listed}" ] || { UNLISTED[$mode]=$((${UNLISTED[$mode]:-0} + 1)); continue; }
  # A row's estimate column says whether its mode follows the estimate, as the mode's line does.
  if [ "$estimate" = - ] || [ "$(estimate_of "$mode")" = - ]; then
    [ "$estimate" = "$(estimate_of "$mode")" ] ||
      { fail "facetlab-$v $model mode $mode: the row's estimate column $estimate disagrees with the mode's" \
        "reciprocal (${MODE_RECIPROCAL[$mode]}): run this script with --write"; continue; }
  fi
  # The rows of another estimate family.
  [ "$estimate" = - ] || [ "$estimate" = "$ESTIMATE" ] || continue
  for u in ${CHECKED_AS["$v $mode"]:-}; do
    for technique in "${TECHNIQUES[@]}"; do
      got=$(hashes "$u" "$model" "$mode" "$step" "$frames" "$zoom" "$trail" "$lights" "$technique") ||
        { fail "run failed"; continue; }
      whose=""
      [ "$u" = "$v" ] || whose=" (the rows of facetlab-$v)"
      [ "$got" = "$frame $depth" ] ||
        fail "facetlab-$u --technique $technique $model mode $mode step $step frames $frames zoom $zoom trail $trail" \
          "lights $lights estimate $estimate: frame/depth hashes $got, recorded $frame $depth$whose"
      checked=$((checked + 1))
    done
  done
done <"$TABLE"
for mode in "${!UNLISTED[@]}"; do
  echo "NOTE: ${UNLISTED[$mode]} rows of mode $mode, which this build does not list, left unchecked"
done
echo "$checked image pairs (${TECHNIQUES[*]}) checked against their recorded hashes (reciprocal estimate $ESTIMATE)"
finish
