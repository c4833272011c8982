#!/usr/bin/env bash
# Runs a test command of one program only where this processor runs that program, as the program
# itself answers (--check-processor, the one place that question is answered): usage
#   processor_gate.sh PROGRAM COMMAND [ARGUMENT]...
# Where it does not, a listing of unit tests (--gtest_list_tests) lists none, and anything else
# prints a SKIP line instead of running. In a cross build FACETLAB_EMULATOR holds the emulator's
# command, which starts the program and a COMMAND given by its path (the build's own programs).
program=$1
shift
read -ra emulator <<<"${FACETLAB_EMULATOR:-}"
if "${emulator[@]}" "$program" --check-processor 2>/dev/null; then
  [[ "$1" == */* ]] && exec "${emulator[@]}" "$@"
  exec "$@"
fi
for word in "$@"; do [ "$word" = --gtest_list_tests ] && exit 0; done
echo "SKIP: this processor does not run $(basename "$program"); its tests are built, not run"
