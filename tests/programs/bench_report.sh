#!/usr/bin/env bash
# bench/report from a fresh build, opened in headless Chromium: no console error, no broken image,
# every mode's image of every program measured, the charts; it fits a phone's window too.
# The page and the screenshots stay in BUILD/bench-report-test.
source "$(dirname "$0")/lib.bash"
out="$BUILD/bench-report-test"
# Every option of --help says what it takes and its default.
report="$(dirname "$0")/../../bench/report"
"$report" --help >"$WORK/help"
for option in "--out DIR" "--build DIR" "--frames N" "--scale-frames N" "--repeat K"; do
  grep -A3 -- "^  $option " "$WORK/help" | grep -q "default" || fail "bench/report --help: $option has no default"
done
set +e
"$report" --build "$WORK/nonexistent" --out "$WORK/r0" >/dev/null 2>"$WORK/err"; got=$?
set -e
[ "$got" = 2 ] && grep -q "no program in --build $WORK/nonexistent (tried " "$WORK/err" ||
  fail "bench/report --build of a missing directory: status $got, $(cat "$WORK/err")"
# A mistyped program of the sweep is refused before anything is measured; a step that fails ends
# the report with the step's own message and status.
set +e
timeout 20 "$report" --build "$BUILD" --out "$WORK/r1" --scale-program foo >/dev/null 2>"$WORK/err"; got=$?
set -e
[ "$got" = 2 ] && grep -q "unknown program 'foo'" "$WORK/err" && [ ! -e "$WORK/r1/compare" ] ||
  fail "bench/report --scale-program foo: status $got, $(tail -1 "$WORK/err")"
set +e
"$report" --build "$BUILD" --out "$WORK/r2" --frames 2 --scale-frames 2 --sizes 1 --zooms 0 \
  --scale-program "${RUNNABLE[0]}" "$SAMPLE" >/dev/null 2>"$WORK/err"; got=$?
set -e
[ "$got" = 1 ] && grep -q "^bench/report: bench/scale failed (status 1): .*sphere 1 failed" "$WORK/err" ||
  fail "bench/report whose sweep fails: status $got, $(tail -1 "$WORK/err")"

rm -rf "$out"
"$(dirname "$0")/../../bench/report" --build "$BUILD" --out "$out" --frames 2 --scale-frames 2 \
  --sizes 24,44,68 --zooms 0,1 --scale-program "${RUNNABLE[0]}" "$SAMPLE" >"$WORK/log" 2>&1 \
  || { cat "$WORK/log"; fail "bench/report failed"; }
[ -s "$out/index.html" ] || fail "no index.html"
# Each distinct frame and each chart once, beside the page: it stays small enough to open at once.
size=$(du -cb "$out/index.html" "$out/frames" "$out/charts" | tail -1 | cut -f1)
[ "$size" -lt 3000000 ] || fail "the page, its frames and charts are $size bytes, not under 3 MB"
grep -q 'class="chart"[^>]*src="data:' "$out/index.html" && fail "a chart inlined in the page"
# Only the page, its frames and charts and the runs' JSON stay: no raw frames or sweep models.
leftover=$(find "$out" -type f ! -name '*.json' ! -name '*.md' ! -name '*.svg' ! -name index.html \
  ! -path "$out/frames/*.png" -print -quit)
[ -z "$leftover" ] || fail "bench/report left $leftover beside the page"
[ ! -e "$out/images" ] || fail "bench/report kept its raw frames"
grep -q 'src="http\|href="http\|src="//' "$out/index.html" && fail "the page loads something from the network"
programs=$(cd "$out/compare" && ls bench-*.json | sed 's/bench-\(.*\)\.json/\1/' | paste -sd,)
[ -n "$programs" ] || fail "no program measured"
flags=()
grep -q '"stages_ms"' "$out/compare/bench-${programs%%,*}.json" && flags+=(--stages)
grep -q '"workload"' "$out/compare/bench-${programs%%,*}.json" && flags+=(--scale)
[ ${#flags[@]} -eq 2 ] || echo "note: these benches write no stages or workload: stage chart and scaling plots not required"
# The report measures every technique, each mode by each: the technique chart beside the stages.
[ "${#TECHNIQUES[@]}" -lt 2 ] || [[ " ${flags[*]} " != *" --stages "* ]] || flags+=(--techniques)
/usr/bin/python3 "$(dirname "$0")/../bench/browser_check.py" "$out/index.html" "$out" --programs "$programs" "${flags[@]}" \
  || fail "the page as Chromium shows it"

# From those results again, compared with themselves: the baseline section, no change anywhere.
"$(dirname "$0")/../../bench/report" --build "$BUILD" --from "$out" --out "$WORK/again" --baseline "$out/compare" \
  >"$WORK/log" 2>&1 || { cat "$WORK/log"; fail "bench/report --from --baseline failed"; }
grep -q '<section id="baseline">' "$WORK/again/index.html" || fail "no baseline section"
if grep -q '"samples_ms"' "$out/compare/bench-${programs%%,*}.json"; then
  rows=$(grep -c '^<td>~</td>$' "$WORK/again/index.html" || true)
  [ "$rows" = $((${#MODES[@]} * ${#TECHNIQUES[@]} * $(echo "$programs" | tr ',' '\n' | wc -l))) ] \
    || fail "a run compared with itself: $rows rows of ~, not one per mode, technique and program"
fi
/usr/bin/python3 "$(dirname "$0")/../bench/browser_check.py" "$WORK/again/index.html" "$WORK/again" \
  --programs "$programs" "${flags[@]}" >/dev/null || fail "the page from --from as Chromium shows it"

# From bench JSON made for the test: a quiet run shows no banner and no mark; one whose
# facetlab-sse2 run names a reason shows the banner at the top and marks the time and stage sections.
/usr/bin/python3 - "$WORK" "$(dirname "$0")/../bench" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import fixtures as fx
for name, reasons in (("quiet", ()), ("warned", (("cpu_share", []),))):
    fx.write(sys.argv[1] + "/%s/compare" % name,
             [fx.result(v, {m: fx.noisy_samples(m, 0.5) for m in range(10)}, reasons=reasons if v == "sse2" else ())
              for v in ("avx", "sse41", "sse3", "sse2")])
PY
for name in quiet warned; do
  "$report" --build "$BUILD" --from "$WORK/$name" --out "$WORK/page-$name" >"$WORK/log" 2>&1 ||
    { cat "$WORK/log"; fail "bench/report --from the $name fixture failed"; }
done
! grep -q -e 'id="unstable-banner"' -e 'class="unstable-mark"' "$WORK/page-quiet/index.html" ||
  fail "the page of a quiet run shows a warning"
grep -q '<header><h1>facetlab bench report</h1><div class="banner" id="unstable-banner"' "$WORK/page-warned/index.html" ||
  fail "the page of a warned run has no banner at its top"
grep -q '<li><b>facetlab-sse2</b>: cpu_share</li>' "$WORK/page-warned/index.html" || fail "the banner does not name the reason"
[ "$(grep -c 'class="unstable-mark"' "$WORK/page-warned/index.html")" = 2 ] ||
  fail "the time and stage sections of a warned run are not both marked"
finish
