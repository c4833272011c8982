#!/usr/bin/env bash
# bench/scale: the fit of a sweep made for the test (known costs, one cliff), its refusal without
# workload figures, and a small real sweep.
source "$(dirname "$0")/lib.bash"
scale="$(dirname "$0")/../../bench/scale"
fixtures="$(dirname "$0")/../bench"
/usr/bin/python3 - "$WORK" "$fixtures" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import fixtures as fx
cost = lambda f, s, p: 0.04 + 25e-6 * f + 10e-6 * s + 2e-6 * p
fx.sweep(sys.argv[1] + "/exact", cost)
fx.sweep(sys.argv[1] + "/cliff", cost, sizes=(24, 36, 44, 60, 76, 90), off={(60, 2): 1.5})
fx.sweep(sys.argv[1] + "/old", cost, workload=False)
PY
"$scale" --from "$WORK/exact" --out "$WORK/o1" >/dev/null || fail "fit of an exact sweep failed"
/usr/bin/python3 - "$WORK/o1/scale.json" <<'PY' || fail "fitted costs are not 0.04 ms, 25 ns/face, 10 ns/span, 2 ns/px"
import json, sys
fits = json.load(open(sys.argv[1]))["fits"]
assert [(f["program"], f["mode"]) for f in fits] == [("facetlab-avx", 0), ("facetlab-avx", 1)]
for f in fits:
    for key, value in (("ms_per_frame", 0.04), ("ns_per_face", 25), ("ns_per_span", 10), ("ns_per_tested_pixel", 2)):
        assert abs(f[key] - value) < 1e-6 * max(1, value), (key, f[key])
    assert f["r2"] > 0.999999 and f["off_fit"] == [] and f["points"] == 16
PY
for f in scale-avx-faces.svg scale-avx-pixels.svg; do grep -q '<svg' "$WORK/o1/$f" || fail "no plot $f"; done

"$scale" --from "$WORK/cliff" --out "$WORK/o2" >/dev/null || fail "fit of a sweep with a cliff failed"
grep -q "^- facetlab-avx mode 0: sphere 60 (3480 faces), zoom +2, " "$WORK/o2/scale.md" || fail "the cliff is not named"
[ "$(grep -c '^- ' "$WORK/o2/scale.md")" = 2 ] || fail "points other than the cliff named"

set +e
"$scale" --from "$WORK/old" --out "$WORK/o3" >/dev/null 2>"$WORK/err"
status=$?
set -e
[ "$status" = 1 ] || fail "sweep without workload: status $status, not 1"
grep -q "no workload figures.*the fit cannot run" "$WORK/err" || fail "sweep without workload: no reason given"

# A real sweep, small, of every technique: a fit of each, and the crossover of each after the
# first against it. It stops with status 1 where the bench writes no workload yet.
set +e
"$scale" --build "$BUILD" --program avx --modes 0,4 --frames 2 --sizes 24,36,52 --zooms 0,1 --technique all \
  --out "$WORK/real" >"$WORK/out" 2>"$WORK/err"
status=$?
set -e
if grep -q '"workload"' "$WORK/real/runs/avx-s24-z+0.json"; then
  [ "$status" = 0 ] || fail "real sweep failed: $(cat "$WORK/err")"
  for technique in "${TECHNIQUES[@]}"; do
    grep -q "^| facetlab-avx $technique | 4 | texture |" "$WORK/real/scale.md" || fail "real sweep: no fit of mode 4 by $technique"
    grep -q '<svg' "$WORK/real/scale-avx-$technique-faces.svg" || fail "real sweep: no plot of $technique"
  done
  for technique in "${TECHNIQUES[@]:1}"; do
    grep -Eq "^\| facetlab-avx \| 0 \| flat \| $technique \| [0-9.]+\.\.[0-9.]+ \| " "$WORK/real/scale.md" ||
      fail "real sweep: no crossover of $technique in mode 0"
  done
  grep -q '<svg' "$WORK/real/scale-avx-crossover.svg" || fail "real sweep: no crossover chart"
  [ "$(ls "$WORK"/real/runs | wc -l)" = 6 ] || fail "real sweep: not 3 spheres x 2 zooms"
else
  [ "$status" = 1 ] || fail "real sweep without workload: status $status, not 1"
fi
finish
