#!/usr/bin/env bash
# The processor check and --version of the ARM programs under qemu's models of several ARM
# processors: Advanced SIMD is part of AArch64, so every one passes the check; --version names
# the row's sets and the fingerprint of the estimate, frecpe refined once, whose bits the
# architecture and IEEE arithmetic define, the same on every model (the x86 estimate's differs
# between makers).
# Usage: processor.sh ARM_BUILD SAMPLE_MODEL X86_BUILD
source "$(dirname "$0")/../programs/lib.bash"
read -ra emulator <<<"$(cat "$BUILD/emulator")"
# The ARM estimate's family, as docs/pixels.md records it.
ArmEstimate=2f265864ced667f2
for v in "${PROGRAMS[@]}"; do
  for cpu in cortex-a53 cortex-a72 neoverse-n1 a64fx max; do
    "${emulator[@]}" -cpu "$cpu" "$(binary "$v")" --check-processor ||
      fail "facetlab-$v refuses the emulated $cpu"
    version=$("${emulator[@]}" -cpu "$cpu" "$(binary "$v")" --version) || fail "facetlab-$v --version exited with $?"
    grep -qxF "variant $v, built for ${SETS[$v]}" <<<"$version" ||
      fail "facetlab-$v --version on $cpu names not its sets (${SETS[$v]}): $version"
    grep -qxF "reciprocal estimate $ArmEstimate" <<<"$version" ||
      fail "facetlab-$v on $cpu: $(grep estimate <<<"$version"), not ARM's $ArmEstimate"
  done
done
finish
