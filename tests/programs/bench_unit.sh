#!/usr/bin/env bash
# Unit tests of the bench tools' shared code (tests/bench/*_test.py), with Debian's Python.
source "$(dirname "$0")/lib.bash"
/usr/bin/python3 -m unittest discover -s "$(dirname "$0")/../bench" -p '*_test.py' 2>"$WORK/log" \
  || { cat "$WORK/log"; fail "bench unit tests"; }
tail -3 "$WORK/log"
finish
