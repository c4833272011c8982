#!/usr/bin/env bash
# On a processor without its instruction sets a program names what is missing and which
# program to use, and ends with status 1 instead of an illegal instruction. The processors
# are emulated by qemu's user mode.
source "$(dirname "$0")/lib.bash"
if ! command -v qemu-x86_64 >/dev/null; then
  echo "SKIP: qemu-x86_64 (Debian qemu-user) is not installed"
  exit 0
fi
# program, emulated processor, expected status, text expected on stderr
cases=(
  "avx|Nehalem|1|lacks AVX, which this program is built for; use facetlab-sse41 instead"
  "avx|qemu64|1|lacks SSE4.1, AVX, which this program is built for; use facetlab-sse3 instead"
  "sse41|Nehalem,-sse4.1|1|lacks SSE4.1, which this program is built for; use facetlab-sse3 instead"
  "sse3|qemu64,-pni|1|lacks SSE3, which this program is built for; use facetlab-sse2 instead"
  "sse2|qemu64,-pni|0|"
  "sse3|qemu64|0|"
  "sse41|Nehalem|0|"
  "avx|SandyBridge|0|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r v cpu want text <<<"$c"
  set +e
  qemu-x86_64 -cpu "$cpu" "$(program "$v")" --version >"$WORK/out" 2>"$WORK/err"
  got=$?
  set -e
  [ "$got" = "$want" ] || fail "facetlab-$v on $cpu exited with $got, expected $want"
  if [ -n "$text" ]; then
    grep -qF "facetlab-$v: this processor $text" "$WORK/err" || fail "facetlab-$v on $cpu said: $(grep -v warning "$WORK/err")"
  else
    grep -q "variant $v" "$WORK/out" || fail "facetlab-$v on $cpu did not run"
  fi
done
finish
