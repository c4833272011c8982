#!/usr/bin/env bash
# Each program holds no instruction beyond its set, and holds the techniques its column names
# (the checks are in instruction_checks.bash).
source "$(dirname "$0")/lib.bash"
command -v objdump >/dev/null || { echo "SKIP: objdump (binutils) is not installed"; exit 0; }
OBJDUMP=objdump
source "$(dirname "$0")/instruction_checks.bash"
check_instruction_sets
finish
