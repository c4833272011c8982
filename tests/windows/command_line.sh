#!/usr/bin/env bash
# The command line of the Windows programs: --version, --help, --bench and the headless
# refusals end with the statuses of the Linux programs.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
run() { # expected status, text expected in the output, arguments
  local expected=$1 text=$2 status=0
  shift 2
  wine "$@" >out 2>&1 || status=$?
  [ "$status" = "$expected" ] && tr -d '\r' <out | grep -qF -- "$text" ||
    fail "$(basename "$1") ${*:2}: status $status, not $expected, or no \"$text\" in: $(tr -d '\r' <out | head -3)"
}
for v in "${VARIANTS[@]}"; do run 0 "variant $v, built for" "$(exe "$v")" --version; done
run 0 "--headless MODEL" "$(exe sse2)" --help
run 0 "flat, float depth" "$(exe avx)" --bench model.3ds --modes 0,9 --frames 2
run 2 "unknown option --nonsense" "$(exe sse2)" --nonsense
printf 'not a model\n' >notes.txt
run 2 "is not a 3DS file" "$(exe sse2)" --headless notes.txt
run 2 "cannot be opened" "$(exe sse2)" --headless missing.3ds
# Without libpng the option is refused.
run 2 "--png is not available" "$(exe sse2)" --headless model.3ds --png frame.png
finish
