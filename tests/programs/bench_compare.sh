#!/usr/bin/env bash
# The bench runs in every program and bench/compare turns its JSON into a table and a chart.
source "$(dirname "$0")/lib.bash"
p=$(program sse2)
"$p" --bench "$SAMPLE" --modes 0,9 --frames 3 --json "$WORK/b.json" >"$WORK/out" || fail "bench exited with $?"
grep -q "facetlab-sse2 (variant sse2" "$WORK/out" || fail "bench table names no program"
python3 - "$WORK/b.json" <<'PY' || fail "bench JSON is not of the documented shape"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["program"] == "facetlab-sse2" and r["variant"] == "sse2"
assert r["faces"] > 0 and r["vertices"] > 0
assert set(r["startup_ms"]) >= {"read", "prepare", "tables", "total"}
assert [m["mode"] for m in r["modes"]] == [0, 9]
for m in r["modes"]:
    assert m["frames"] == 3
    ms = m["ms"]
    assert ms["min"] <= ms["q1"] <= ms["median"] <= ms["q3"] <= ms["max"]
    assert m["covered_pixels"] > 0 and m["fps"] > 0 and m["ns_per_pixel"] > 0
PY
set +e
"$p" --bench "$SAMPLE" --modes 0,x >/dev/null 2>&1; [ $? = 2 ] || fail "--modes 0,x was accepted"
"$p" --bench "$SAMPLE" --frames 0 >/dev/null 2>&1; [ $? = 2 ] || fail "--frames 0 was accepted"
set -e
python3 "$(dirname "$0")/../../bench/compare" --build "$BUILD" --frames 2 --modes 1 --out "$WORK/cmp" "$SAMPLE" >/dev/null \
  || fail "bench/compare failed"
grep -q '| 1 | Gouraud |' "$WORK/cmp/compare.md" || fail "compare.md has no row for mode 1"
grep -q '<svg' "$WORK/cmp/compare.svg" || fail "compare.svg is no SVG"
finish
