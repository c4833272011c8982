#!/usr/bin/env bash
# A program that started its threads and then refuses its model ends with status 2 every time:
# the thread team ends before the program does. (The process tearing itself down while threads
# still started or slept ended one run in tens to hundreds under Wine with a segmentation fault.)
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
# Under load, where the race showed most (one run in a hundred with every processor busy, one in
# a thousand on an idle machine): a busy loop on each processor this test may use, ended however
# the test ends.
loops=()
trap 'kill "${loops[@]}" 2>/dev/null; wait 2>/dev/null; rm -rf "$WORK"' EXIT
for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  loops+=($!)
done
runs=300
declare -A ended
for _ in $(seq "$runs"); do
  status=0
  wine "$(exe sse2)" --headless /nonexistent.3ds --threads 4 --frame-out x >/dev/null 2>err || status=$?
  ended[$status]=$((${ended[$status]:-0} + 1))
  [ "$status" = 2 ] || tr -d '\r' <err | head -2
done
summary=$(for status in "${!ended[@]}"; do echo "status $status: ${ended[$status]}"; done | sort | paste -sd, -)
echo "$runs runs of --threads 4 with a refused model: $summary"
[ "${ended[2]:-0}" = "$runs" ] || fail "not every run ended with status 2: $summary"
[ ! -e x ] || fail "a refused model wrote its frame"
finish
