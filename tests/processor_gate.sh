#!/usr/bin/env bash
# Runs a test command of one program only where this processor runs that program, as the program
# itself answers (--check-processor, the one place that question is answered): usage
#   processor_gate.sh PROGRAM COMMAND [ARGUMENT]...
# Where it does not, a listing of unit tests (--gtest_list_tests) lists none, and anything else
# prints a SKIP line instead of running.
program=$1
shift
if "$program" --check-processor 2>/dev/null; then exec "$@"; fi
for word in "$@"; do [ "$word" = --gtest_list_tests ] && exit 0; done
echo "SKIP: this processor does not run $(basename "$program"); its tests are built, not run"
