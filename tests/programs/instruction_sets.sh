#!/usr/bin/env bash
# Each program holds no instruction beyond its set, and holds the techniques its column names
# (the checks are in instruction_checks.bash).
source "$(dirname "$0")/lib.bash"
OBJDUMP=objdump
# The ARM programs of a cross build, on another machine: the cross toolchain's disassembler.
[ "${ARCH[$BASELINE]}" != aarch64 ] || [ "$(uname -m)" = aarch64 ] || OBJDUMP=aarch64-linux-gnu-objdump
command -v "$OBJDUMP" >/dev/null || { echo "SKIP: $OBJDUMP (binutils) is not installed"; exit 0; }
source "$(dirname "$0")/instruction_checks.bash"
check_instruction_sets
finish
