#!/usr/bin/env bash
# bench/compare --baseline on bench JSON files made for the test: what changed, what is noise, and
# which runs it refuses to compare.
source "$(dirname "$0")/lib.bash"
compare="$(dirname "$0")/../../bench/compare"
fixtures="$(dirname "$0")/../bench"
# base: every program, every mode, noisy samples; same: identical; slower: mode 3's samples x 1.05;
# othermodel, otherframes, othercpu: the base samples from runs that cannot be compared.
/usr/bin/python3 - "$WORK" "$fixtures" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import fixtures as fx
work = sys.argv[1]
def runs(scale3=1.0, **kw):
    return [fx.result(v, {m: fx.noisy_samples(10 * i + m, 0.5 + 0.05 * m) * (scale3 if m == 3 else 1.0)
                          for m in range(len(fx.bl.MODE_NAMES))}, **kw) for i, v in enumerate(fx.bl.PROGRAM_NAMES)]
fx.write(work + "/base", runs())
fx.write(work + "/same", runs())
fx.write(work + "/slower", runs(1.05))
fx.write(work + "/othermodel", runs(model="models/sphere-90.3ds", faces=7920))
fx.write(work + "/otherframes", runs(frames=128))
fx.write(work + "/othercpu", runs(processor="Other CPU"))
PY
rows=$((${#PROGRAMS[@]} * ${#MODES[@]}))
changes() { grep '^| [0-9][0-9]* |' "$1" | awk -F'|' '{gsub(/ /, "", $7); print $2 $4 ":" $7}' | tr -d ' '; }

"$compare" --from "$WORK/same" --baseline "$WORK/base" --out "$WORK/o1" >/dev/null || fail "identical runs not compared"
[ "$(changes "$WORK/o1/compare.md" | grep -c ':~$')" = "$rows" ] || fail "identical samples: not ~ in all $rows rows"

"$compare" --from "$WORK/slower" --baseline "$WORK/base" --out "$WORK/o2" >/dev/null || fail "slower run not compared"
[ "$(changes "$WORK/o2/compare.md" | grep -c ':~$')" = $((rows - ${#PROGRAMS[@]})) ] || fail "mode 3 x 1.05: other modes not all ~"
for v in "${PROGRAMS[@]}"; do
  grep -q "^| 3 | ${MODE_NAME[3]} | facetlab-$v | [0-9.]* | [0-9.]* | +5.0 % | \[+[0-9.]*, +[0-9.]*\] |" \
    "$WORK/o2/compare.md" || fail "mode 3 x 1.05: facetlab-$v not +5.0 % with an interval above zero"
done

while read -r dir reason; do
  set +e
  "$compare" --from "$WORK/$dir" --baseline "$WORK/base" --out "$WORK/r-$dir" >"$WORK/out" 2>"$WORK/err"
  status=$?
  set -e
  [ "$status" = 1 ] || fail "$dir: compared (status $status) instead of refused"
  grep -q "facetlab-${PROGRAMS[0]}: $reason" "$WORK/err" || fail "$dir: refusal does not say '$reason'"
  grep -q -- "--force" "$WORK/err" || fail "$dir: refusal does not name --force"
  "$compare" --from "$WORK/$dir" --baseline "$WORK/base" --out "$WORK/f-$dir" --force >/dev/null 2>&1 \
    || fail "$dir: refused despite --force"
  grep -q "Compared with --force despite: .*$reason" "$WORK/f-$dir/compare.md" || fail "$dir: --force table does not say why"
done <<'CASES'
othermodel different models
otherframes different frame counts
othercpu different processors
CASES
finish
