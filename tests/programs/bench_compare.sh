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
    assert m["covered_pixels"] > 0 and m["fps"] > 0 and m["ns_per_covered_pixel"] > 0
PY
# The technique in the bench's table and JSON, and the blocks' own counts where rows are set up
# in groups (not in mode 8, whose line drawer draws in every technique, as --list-modes says).
"$p" --bench "$SAMPLE" --modes 0,8 --frames 2 --technique "${TECHNIQUES[-1]}" --json "$WORK/t.json" >"$WORK/out" ||
  fail "bench --technique ${TECHNIQUES[-1]} exited with $?"
grep -Eq "^   0  flat +${TECHNIQUES[-1]} +[0-9]" "$WORK/out" || fail "the bench's table does not name the technique"
grep -q '^blocks workload per frame: rows set up 4 at a time' "$WORK/out" || fail "no table of the blocks' counts"
[ "${MODE_DRAWN_BY[0]} ${MODE_DRAWN_BY[8]}" = "technique line drawer" ] ||
  fail "--list-modes: modes 0 and 8 drawn by '${MODE_DRAWN_BY[0]}', '${MODE_DRAWN_BY[8]}'"
python3 - "$WORK/t.json" "${TECHNIQUES[-1]}" <<'PY' || fail "the bench JSON does not name the technique or count the blocks"
import json, sys
r = json.load(open(sys.argv[1]))
assert r["techniques"] == [sys.argv[2]] and r["block"] == {"rows": 1, "columns": 4, "lanes": 4}, r["block"]
flat, lines = r["modes"]
assert flat["technique"] == lines["technique"] == sys.argv[2]
w = flat["workload"]
assert w["row_groups"] > 0 and w["blocks"] > 0 and w["block_lanes_used"] + w["block_lanes_empty"] == 4 * w["blocks"], w
assert lines["workload"]["row_groups"] == lines["workload"]["blocks"] == 0
PY
set +e
"$p" --bench "$SAMPLE" --modes 0,x >/dev/null 2>&1; [ $? = 2 ] || fail "--modes 0,x was accepted"
"$p" --bench "$SAMPLE" --frames 0 >/dev/null 2>&1; [ $? = 2 ] || fail "--frames 0 was accepted"
set -e
compare="$(dirname "$0")/../../bench/compare"
# Its arguments are checked before any program runs: one line and status 2.
set +e
"$compare" --build "$BUILD" --frames 0 --out "$WORK/none" >"$WORK/out" 2>"$WORK/err"; got=$?
set -e
[ "$got" = 2 ] || fail "bench/compare --frames 0: status $got, not 2"
grep -q "argument --frames: not a frame count from 1 to 65536: '0'" "$WORK/err" || fail "--frames 0 said: $(cat "$WORK/err")"
[ ! -e "$WORK/none" ] || fail "bench/compare --frames 0 measured before refusing"
set +e
"$compare" --build "$WORK/nonexistent" --out "$WORK/none" >"$WORK/out" 2>"$WORK/err"; got=$?
set -e
[ "$got" = 2 ] || fail "bench/compare --build of a missing directory: status $got, not 2"
grep -q "no program in --build $WORK/nonexistent (tried $WORK/nonexistent/facetlab-${PROGRAMS[0]}," "$WORK/err" ||
  fail "--build of a missing directory does not name it: $(cat "$WORK/err")"
"$compare" --build "$BUILD" --frames 2 --modes 1 --out "$WORK/cmp" "$SAMPLE" >/dev/null \
  || fail "bench/compare failed"
grep -q '| 1 | Gouraud |' "$WORK/cmp/compare.md" || fail "compare.md has no row for mode 1"
grep -q '<svg' "$WORK/cmp/compare.svg" || fail "compare.svg is no SVG"
if grep -q '"stages_ms"' "$WORK/cmp/bench-sse2.json"; then
  grep -q '<svg' "$WORK/cmp/compare-stages.svg" || fail "no stage chart from benches that write stages"
  grep -q '^| 1 Gouraud | facetlab-sse2 |' "$WORK/cmp/compare.md" || fail "compare.md has no stage or workload row"
fi
# --technique all: each mode measured by each technique, the techniques' table (medians, stages,
# the ratio to the first, the blocks' counts) and chart; a technique no program has is refused first.
listed=$(printf '%s, ' "${TECHNIQUES[@]}")
set +e
"$compare" --build "$BUILD" --technique none --out "$WORK/no-technique" >"$WORK/out" 2>"$WORK/err"; got=$?
set -e
[ "$got" = 2 ] && grep -q "argument --technique: not a technique: 'none' (the programs' techniques: ${listed}or all)" \
  "$WORK/err" && [ ! -e "$WORK/no-technique" ] || fail "bench/compare --technique none: status $got, $(cat "$WORK/err")"
"$compare" --build "$BUILD" --frames 2 --modes 1,8 --technique all --out "$WORK/tech" "$SAMPLE" >/dev/null \
  || fail "bench/compare --technique all failed"
/usr/bin/python3 - "$WORK/tech" "${RUNNABLE[0]}" "${TECHNIQUES[@]}" <<'PY' || fail "the techniques are not measured and shown side by side"
import json, os, re, sys
d, v, techniques = sys.argv[1], sys.argv[2], sys.argv[3:]
r = json.load(open(os.path.join(d, "bench-%s.json" % v)))
assert r["techniques"] == techniques, r["techniques"]
assert [(m["mode"], m["technique"]) for m in r["modes"]] == [(m, t) for m in (1, 8) for t in techniques]
text = open(os.path.join(d, "compare.md")).read()
for mode, name in ((1, "Gouraud"), (8, "shaded lines")):
    row = re.search(r"^\| %d %s \| facetlab-%s \| (.*) \|$" % (mode, name, v), text.split("ms (setup + spans)")[-1], re.M)
    cells = row.group(1).split(" | ")
    medians = [m["ms"]["median"] for m in r["modes"] if m["mode"] == mode]
    assert cells[0].startswith("%.3f (" % medians[0]) and cells[-1] == "%.2f" % (medians[-1] / medians[0]), cells
# The blocks' counts in mode 1, none in mode 8, which its line drawer draws in every technique.
assert re.search(r"^\| 1 Gouraud \| facetlab-%s \| %s \| [0-9]+ x [0-9]+ \| [1-9]" % (v, techniques[-1]), text, re.M), text
assert not re.search(r"^\| 8 shaded lines \| facetlab-%s \| %s \| " % (v, techniques[-1]), text, re.M)
assert "<svg" in open(os.path.join(d, "compare-techniques.svg")).read()
PY

# --repeat: each program run twice and its runs pooled; --peer: the peer's figures beside ours, or
# a note when it is not built. A build directory of the real programs, each noting when it runs,
# and a stand-in peer.
mkdir -p "$WORK/build/bench"
for v in "${PROGRAMS[@]}"; do
  printf '#!/bin/sh\necho %s >>"%s"\nexec "%s" "$@"\n' "$v" "$WORK/order" "$(cd "$BUILD" && pwd)/facetlab-$v" \
    >"$WORK/build/facetlab-$v"
  chmod +x "$WORK/build/facetlab-$v"
done
"$compare" --build "$WORK/build" --frames 2 --modes 0,2 --repeat 2 --peer --out "$WORK/rep" "$SAMPLE" \
  >"$WORK/out" 2>"$WORK/err" || fail "bench/compare --repeat 2 --peer failed"
grep -q "peer not measured: .*facetlab-peer is not built" "$WORK/err" || fail "no note of the missing peer program"
measured=$(cd "$WORK/rep" && ls bench-*.json | sed 's/bench-\(.*\)\.json/\1/')
# Every program is tried in the first round; one that cannot run here is not tried again.
expected=$(printf '%s\n' "${PROGRAMS[@]}"; for v in "${PROGRAMS[@]}"; do echo "$measured" | grep -qx "$v" && echo "$v"; done; true)
[ "$(cat "$WORK/order")" = "$expected" ] || fail "--repeat 2 did not interleave the programs: $(paste -sd' ' "$WORK/order")"
/usr/bin/python3 - "$WORK/rep" <<'PY' || fail "--repeat 2 did not pool two runs"
import json, os, sys
d = sys.argv[1]
r = json.load(open(os.path.join(d, "bench-sse2.json")))
assert r["repeats"] == 2
assert all(os.path.exists(os.path.join(d, "runs", "bench-sse2-%d.json" % k)) for k in (1, 2))
for m in r["modes"]:
    if "samples_ms" in m:
        assert len(m["samples_ms"]) == 4, len(m["samples_ms"])
PY
"$(program "$BASELINE")" --list-modes --json >"$WORK/build/modes.json"
cat >"$WORK/build/bench/facetlab-peer" <<'PEER'
#!/usr/bin/python3
# Stands in for the peer program: writes its JSON with a median of 0.5 ms for flat, 2 ms for texture,
# each peer mode matching the modes whose peer column names it.
import json, os, sys
a = sys.argv
listed = json.load(open(os.path.join(os.path.dirname(os.path.abspath(a[0])), "..", "modes.json")))["modes"]
modes = [(n, [m["mode"] for m in listed if m["peer"] == n], t)
         for n, t in (("flat", 0.5), ("Gouraud", 1.0), ("texture", 2.0), ("texture x light", 4.0))]
json.dump({"program": "llvmpipe", "peer": True, "renderer": "stand-in", "threads": 1, "processor": "?",
           "model": a[2], "vertices": 0, "faces": 0, "frames": int(a[a.index("--frames") + 1]), "warmup_frames": 0,
           "zoom": 225.0, "zoom_in": 0,
           "modes": [{"name": n, "matches": m, "ms": dict.fromkeys(["min", "q1", "median", "q3", "max"], t),
                      "fps": 1000 / t, "samples_ms": [t]} for n, m, t in modes]}, open(a[a.index("--json") + 1], "w"))
PEER
chmod +x "$WORK/build/bench/facetlab-peer"
"$compare" --build "$WORK/build" --frames 2 --modes 0,2 --peer --out "$WORK/peer" "$SAMPLE" >/dev/null 2>&1 \
  || fail "bench/compare --peer failed"
/usr/bin/python3 - "$WORK/peer" "${RUNNABLE[0]}" <<'PY' || fail "the peer table does not hold facetlab / peer per matched mode"
import json, os, re, sys
d = sys.argv[1]
rows = {int(l.split("|")[1]): l for l in open(os.path.join(d, "compare.md")) if re.match(r"\| [0-9]+ \| .* \| (flat|texture) \|", l)}
assert sorted(rows) == [0, 2], rows
for mode, peer in ((0, 0.5), (2, 2.0)):
    ours = [m["ms"]["median"] for m in json.load(open(os.path.join(d, "bench-%s.json" % sys.argv[2])))["modes"] if m["mode"] == mode][0]
    assert "%.3f / %.3f = %.2f" % (ours, peer, ours / peer) in rows[mode], rows[mode]
PY
# Bench JSON made for the test: a quiet run, and the same with facetlab-sse2's mode 5 spread and a
# busy machine in facetlab-sse3's run. Only the rows of the warned runs carry "!".
/usr/bin/python3 - "$WORK" "$(dirname "$0")/../bench" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import fixtures as fx
work = sys.argv[1]
def runs(warned):
    reasons = {"sse2": [("spread", [5])], "sse3": [("load", [])]} if warned else {}
    return [fx.result(v, {m: fx.noisy_samples(10 * i + m, 0.5 + 0.05 * m) for m in range(10)},
                      reasons=reasons.get(v, ())) for i, v in enumerate(["avx", "sse41", "sse3", "sse2"])]
fx.write(work + "/fx-quiet", runs(False))
fx.write(work + "/fx-warned", runs(True))
# The same runs recorded on a processor of another reciprocal-estimate family.
fx.write(work + "/fx-elsewhere", [dict(r, machine={"reciprocal_estimate": "0123456789abcdef"}) for r in runs(False)])
PY
"$compare" --from "$WORK/fx-elsewhere" --out "$WORK/o-elsewhere" >/dev/null || fail "bench/compare --from another machine failed"
here=$("$(program "$BASELINE")" --version | sed -n 's/^reciprocal estimate //p')
estimate_modes=$(for m in "${MODES[@]}"; do if [ "${MODE_RECIPROCAL[$m]}" = estimate ]; then echo "$m"; fi; done | paste -sd, | sed 's/,/, /g')
grep -q "Reciprocal estimate 0123456789abcdef, on this machine $here: .* modes $estimate_modes draw other pixels" \
  "$WORK/o-elsewhere/compare.md" || fail "runs from another estimate family are not named: $(head -3 "$WORK/o-elsewhere/compare.md")"
"$compare" --from "$WORK/fx-quiet" --out "$WORK/o-quiet" >/dev/null || fail "bench/compare --from a quiet run failed"
! grep -q -e "Warning" -e ' !' "$WORK/o-quiet/compare.md" || fail "a quiet run is marked as unstable"
"$compare" --from "$WORK/fx-warned" --out "$WORK/o-warned" >/dev/null || fail "bench/compare --from a warned run failed"
grep -q '^\*\*Warning: these results may be unstable.\*\*' "$WORK/o-warned/compare.md" || fail "no warning above the table"
grep -q '^- facetlab-sse2: spread reason; spread advice$' "$WORK/o-warned/compare.md" || fail "the sse2 reason is not listed"
/usr/bin/python3 - "$WORK/o-warned/compare.md" <<'PY' || fail "the rows measured under a warning are not exactly the marked ones"
import sys
rows = [l.split("|") for l in open(sys.argv[1]) if l.startswith("| ") and l.split("|")[1].strip().isdigit()][:10]
for cells in rows:
    mode = int(cells[1])
    marks = [c.strip().endswith("!") for c in cells[3:7]]  # avx, sse41, sse3, sse2
    assert marks == [False, False, True, mode == 5], (mode, marks)
PY
finish
