#!/usr/bin/env bash
# The Windows programs, every row of the table, pass the same instruction-set checks as the
# Linux ones: no instruction beyond each program's sets (facetlab-avx2.exe holds no AVX-512).
# Usage: instruction_sets.sh WINDOWS_BUILD SAMPLE_MODEL OBJDUMP
source "$(dirname "$0")/../programs/lib.bash"
OBJDUMP=${3:-}
[ -n "$OBJDUMP" ] && command -v "$OBJDUMP" >/dev/null ||
  { echo "SKIP: the MinGW disassembler (i686-w64-mingw32-objdump) is not installed"; exit 0; }
program() { echo "$BUILD/facetlab-$1.exe"; }
binary() { program "$1"; }
source "$(dirname "$0")/../programs/instruction_checks.bash"
check_instruction_sets
finish
