#!/usr/bin/env bash
# The source is built in rooms, each of which may include only its own headers and those of the
# rooms below it: no include climbs back up.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
# Lowest first.
rooms=(variants model lighting screen raster frame scene platform shell)
rank() {
  local i
  for i in "${!rooms[@]}"; do [ "${rooms[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
failures=0
for room in "${rooms[@]}"; do
  own=$(rank "$room")
  while IFS= read -r hit; do
    file=${hit%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$hit")
    other=$(rank "$target")
    if [ "$other" -lt 0 ]; then
      echo "FAIL: $file includes from $target/, which is no room"
      failures=$((failures + 1))
    elif [ "$other" -gt "$own" ]; then
      echo "FAIL: $file (room $room) includes from the higher room $target/: ${hit#*:}"
      failures=$((failures + 1))
    fi
  done < <(cd "$ROOT" && grep -H -E '^\s*#\s*include "[a-z_]+/' "$room"/*.h "$room"/*.cpp 2>/dev/null || true)
done
[ "$failures" -eq 0 ] || { echo "$failures include(s) climb"; exit 1; }
echo "all checks passed"
