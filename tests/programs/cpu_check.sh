#!/usr/bin/env bash
# On a processor without its instruction sets a program names what is missing and which
# program to use, and ends with status 1 instead of an illegal instruction; --version and
# --help still print there. The processors are emulated by qemu's user mode.
source "$(dirname "$0")/lib.bash"
if ! command -v qemu-x86_64 >/dev/null; then
  echo "SKIP: qemu-x86_64 (Debian qemu-user) is not installed"
  exit 0
fi
# program, emulated processor, arguments, expected status, text expected on stderr, on stdout
cases=(
  "avx|Nehalem|--headless MODEL --frames 0|1|lacks AVX, which this program is built for; use facetlab-sse41 instead|"
  "avx|qemu64|--headless MODEL --frames 0|1|lacks SSE4.1, AVX, which this program is built for; use facetlab-sse3 instead|"
  "sse41|Nehalem,-sse4.1|MODEL|1|lacks SSE4.1, which this program is built for; use facetlab-sse3 instead|"
  "sse3|qemu64,-pni|--bench MODEL|1|lacks SSE3, which this program is built for; use facetlab-sse2 instead|"
  "avx|Nehalem|--version|0|lacks AVX|variant avx, built for SSE, SSE2, SSE3, SSE4.1, AVX"
  "avx|qemu64|--headless MODEL --version|0|lacks SSE4.1, AVX|variant avx, built for"
  "sse41|Nehalem,-sse4.1|-h|0|lacks SSE4.1|--headless MODEL [OPTION]..."
  "sse3|qemu64,-pni|--bench --help|0|lacks SSE3|--bench MODEL [OPTION]..."
  "sse3|qemu64,-pni|-- --version|1|lacks SSE3|"
  "sse2|qemu64,-pni|--version|0||variant sse2"
  "sse3|qemu64|--version|0||variant sse3"
  "sse41|Nehalem|--version|0||variant sse41"
  "avx|SandyBridge|--version|0||variant avx"
  "avx|SandyBridge|--headless MODEL --frames 0|0||"
  "avx2|SandyBridge|--headless MODEL --frames 0|1|lacks AVX2, which this program is built for; use facetlab-avx instead|"
  "avx2|Nehalem|--bench MODEL|1|lacks AVX, AVX2, which this program is built for; use facetlab-sse41 instead|"
  "avx512|Haswell|--headless MODEL --frames 0|1|lacks AVX-512F, AVX-512BW, AVX-512VL, AVX-512DQ, which this program is built for; use facetlab-avx2 instead|"
  "avx512|SandyBridge|MODEL|1|lacks AVX2, AVX-512F, AVX-512BW, AVX-512VL, AVX-512DQ, which this program is built for; use facetlab-avx instead|"
  "avx512|Haswell|--version|0|lacks AVX-512F|variant avx512, built for SSE, SSE2, SSE3, SSE4.1, AVX, AVX2, AVX-512 F, BW, VL, DQ"
  "avx2|SandyBridge|--help|0|lacks AVX2|--headless MODEL [OPTION]..."
  "avx2|Haswell|--version|0||variant avx2, built for SSE, SSE2, SSE3, SSE4.1, AVX, AVX2"
  "avx2|Haswell|--headless MODEL --frames 0|0||"
)
# Every row of the table on three emulated processors, by what each has (in the table's feature
# names): refused with status 1 where a feature is missing, naming the best row the processor
# runs; --check-processor passes exactly where the row's features are all there.
declare -A HAS=([qemu64]="sse2 sse3" [Nehalem]="sse2 sse3 sse4.1" [SandyBridge]="sse2 sse3 sse4.1 avx"
  [Haswell]="sse2 sse3 sse4.1 avx avx2")
complete_on() { # program, processor
  local f
  for f in ${FEATURES[$1]}; do [[ " ${HAS[$2]} " == *" $f "* ]] || return 1; done
}
for cpu in "${!HAS[@]}"; do
  best=""
  for v in "${VARIANTS[@]}"; do complete_on "$v" "$cpu" && { best=$v; break; }; done
  for v in "${VARIANTS[@]}"; do
    if complete_on "$v" "$cpu"; then
      cases+=("$v|$cpu|--check-processor|0||")
    else
      cases+=("$v|$cpu|--check-processor|1|lacks|" "$v|$cpu|--headless MODEL --frames 0|1|lacks|")
      [ -n "$best" ] && cases+=("$v|$cpu|--headless MODEL --frames 0|1|, which this program is built for; use facetlab-$best instead|")
    fi
  done
done
for c in "${cases[@]}"; do
  IFS='|' read -r v cpu args want text out <<<"$c"
  set +e
  # shellcheck disable=SC2086
  qemu-x86_64 -cpu "$cpu" "$(program "$v")" ${args//MODEL/$SAMPLE} >"$WORK/out" 2>"$WORK/err"
  got=$?
  set -e
  [ "$got" = "$want" ] || fail "facetlab-$v $args on $cpu exited with $got, expected $want"
  if [ -n "$text" ]; then
    { [[ "$text" == ,* ]] && grep -qF -- "$text" "$WORK/err" || grep -qF "facetlab-$v: this processor $text" "$WORK/err"; } || fail "facetlab-$v $args on $cpu said: $(grep -v warning "$WORK/err")"
  else
    [ -z "$(grep -v warning "$WORK/err")" ] || fail "facetlab-$v $args on $cpu said: $(cat "$WORK/err")"
  fi
  if [ -n "$out" ]; then
    grep -qF -- "$out" "$WORK/out" || fail "facetlab-$v $args on $cpu printed: $(head -3 "$WORK/out")"
  fi
done
finish
