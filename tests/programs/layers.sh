#!/usr/bin/env bash
# The source is built in rooms, each of which may use only itself and the rooms below it. Three
# checks:
# - no include climbs to a higher room;
# - inside a room, the files include each other in layers: no two files (a source and its header
#   counted as one) reach each other through their includes;
# - no room's objects resolve a symbol that only a higher room defines (nm), which the includes
#   alone do not show: a declaration in a low room's header whose definition lives higher up.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
BUILD="$1"
# Lowest first.
rooms=(variants model lighting screen raster frame scene platform shell)
rank() {
  local i
  for i in "${!rooms[@]}"; do [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
unit() { # a file as its room sees it: the path without its ending, so x.h and x.cpp are one
  echo "${1%.*}"
}

for room in "${rooms[@]}"; do
  own=$(rank "$room")
  edges=()
  while IFS= read -r hit; do
    file=${hit%%:*}
    included=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$hit")
    target=${included%%/*}
    other=$(rank "$target")
    if [ "$other" -lt 0 ]; then
      fail "$file includes from $target/, which is no room"
    elif [ "$other" -gt "$own" ]; then
      fail "$file (room $room) includes from the higher room $target/: ${hit#*:}"
    elif [ "$target" = "$room" ] && [ "$(unit "$file")" != "$(unit "$included")" ]; then
      edges+=("$(unit "$file") $(unit "$included")")
    fi
  done < <(cd "$ROOT" && grep -H -E '^\s*#\s*include "[a-z_]+/' "$room"/*.h "$room"/*.cpp "$room"/*.def 2>/dev/null || true)
  # tsort names the files of every loop it finds.
  if [ ${#edges[@]} -gt 0 ] && ! printf '%s\n' "${edges[@]}" | tsort >/dev/null 2>"$BUILD/layers.tsort"; then
    fail "room $room: files that include each other: $(grep -v 'input contains a loop' "$BUILD/layers.tsort" |
      sed 's/^tsort: //' | sort -u | tr '\n' ' ')"
  fi
done
rm -f "$BUILD/layers.tsort"

# Each program's objects by room: its core library, its entry point and window program, and its
# processor check. A symbol a room uses must be defined in that room or one below it.
: >"$BUILD/layers.climbs"
while IFS=$'\t' read -r program _; do
  [[ "$program" == \#* || -z "$program" ]] && continue
  objects=()
  for target in "facetlab_core_$program" "facetlab-$program" "facetlab_cpucheck_$program"; do
    while IFS= read -r -d '' o; do objects+=("$o"); done < <(find "$BUILD/CMakeFiles/$target.dir" -name '*.o' -print0 2>/dev/null)
  done
  [ ${#objects[@]} -gt 0 ] || { fail "no objects of facetlab-$program in $BUILD/CMakeFiles"; continue; }
  : >"$BUILD/layers.defined"
  : >"$BUILD/layers.used"
  for o in "${objects[@]}"; do
    path=${o#*.dir/}
    room=${path%%/*}
    r=$(rank "$room")
    [ "$r" -ge 0 ] || { fail "$path: an object of no room"; continue; }
    nm -P --defined-only "$o" | awk -v r="$r" '{print $1, r}' >>"$BUILD/layers.defined"
    nm -P -u "$o" | awk -v r="$r" -v f="${path%.o}" '{print $1, r, f}' >>"$BUILD/layers.used"
  done
  awk 'NR == FNR { if (!($1 in low) || $2 < low[$1]) low[$1] = $2; next }
       ($1 in low) && low[$1] > $2 { print $1, $3, low[$1] }' "$BUILD/layers.defined" "$BUILD/layers.used" \
    >>"$BUILD/layers.climbs"
done <"$BUILD/programs.tsv"
while read -r symbol file lowest; do
  fail "$file (room ${file%%/*}) uses $(c++filt "$symbol"), defined only in the higher room ${rooms[$lowest]}/"
done < <(sort -u "$BUILD/layers.climbs")
rm -f "$BUILD/layers.defined" "$BUILD/layers.used" "$BUILD/layers.climbs"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
