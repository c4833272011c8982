#!/usr/bin/env bash
# The bench under qemu says so, in its table and in its JSON ("machine": "emulated", with what
# showed it): qemu sets no flag of its own, but the host's /proc/cpuinfo and an auxiliary vector
# without a vDSO give it away. Its times are the emulator's, never the processor's speed.
# Usage: bench.sh ARM_BUILD SAMPLE_MODEL X86_BUILD
source "$(dirname "$0")/../programs/lib.bash"
for v in "${RUNNABLE[@]}"; do
  "$(program "$v")" --bench "$SAMPLE" --modes 0,9 --frames 2 --quiet --json "$WORK/$v.json" >"$WORK/$v.table" ||
    { fail "facetlab-$v --bench exited with $?"; continue; }
  grep -q "^machine: under emulation (.*): the times below are the emulator's, not this processor's speed$" \
    "$WORK/$v.table" || fail "facetlab-$v's table does not say it ran under emulation: $(head -c 400 "$WORK/$v.table")"
  python3 - "$WORK/$v.json" <<'PY' || fail "facetlab-$v's JSON does not say it ran under emulation"
import json, sys
machine = json.load(open(sys.argv[1]))["machine"]
assert machine["emulated"] is True, machine
assert "/proc/cpuinfo describes no ARM processor" in machine["emulation"], machine
PY
done
# An x86 program on this machine runs natively, and says nothing of emulation.
x86=$3/facetlab-${OTHER_PROGRAMS[-1]}
if [ -x "$x86" ]; then
  "$x86" --bench "$SAMPLE" --modes 0 --frames 2 --quiet --json "$WORK/x86.json" >"$WORK/x86.table" || fail "$x86 --bench exited with $?"
  ! grep -q 'under emulation' "$WORK/x86.table" || fail "$x86 says it ran under emulation"
  python3 -c 'import json, sys; m = json.load(open(sys.argv[1]))["machine"]; assert m["emulated"] is False and m["emulation"] is None, m' \
    "$WORK/x86.json" || fail "the native x86 bench's JSON says it was emulated"
fi
finish
