#!/usr/bin/env bash
# The Windows programs pass the same instruction-set checks as the Linux ones.
# Usage: instruction_sets.sh WINDOWS_BUILD SAMPLE_MODEL OBJDUMP
source "$(dirname "$0")/../programs/lib.bash"
OBJDUMP=${3:-}
[ -n "$OBJDUMP" ] && command -v "$OBJDUMP" >/dev/null ||
  { echo "SKIP: the MinGW disassembler (i686-w64-mingw32-objdump) is not installed"; exit 0; }
program() { echo "$BUILD/facetlab-$1.exe"; }
# The programs of the Windows build (not the AVX2 and AVX-512 ones).
VARIANTS=(avx sse41 sse3 sse2)
source "$(dirname "$0")/../programs/instruction_checks.bash"
check_instruction_sets
finish
