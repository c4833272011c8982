#!/usr/bin/env bash
# bench/report from a fresh build, opened in headless Chromium: no console error, no broken image,
# every mode's image of every program measured, the charts; it fits a phone's window too.
# The page and the screenshots stay in BUILD/bench-report-test.
source "$(dirname "$0")/lib.bash"
out="$BUILD/bench-report-test"
rm -rf "$out"
"$(dirname "$0")/../../bench/report" --build "$BUILD" --out "$out" --frames 2 --scale-frames 2 \
  --sizes 24,44,68 --zooms 0,1 --scale-program "${RUNNABLE[0]}" "$SAMPLE" >"$WORK/log" 2>&1 \
  || { cat "$WORK/log"; fail "bench/report failed"; }
[ -s "$out/index.html" ] || fail "no index.html"
grep -q 'src="http\|href="http\|src="//' "$out/index.html" && fail "the page loads something from the network"
programs=$(cd "$out/compare" && ls bench-*.json | sed 's/bench-\(.*\)\.json/\1/' | paste -sd,)
[ -n "$programs" ] || fail "no program measured"
flags=()
grep -q '"stages_ms"' "$out/compare/bench-${programs%%,*}.json" && flags+=(--stages)
grep -q '"workload"' "$out/compare/bench-${programs%%,*}.json" && flags+=(--scale)
[ ${#flags[@]} -eq 2 ] || echo "note: these benches write no stages or workload: stage chart and scaling plots not required"
/usr/bin/python3 "$(dirname "$0")/../bench/browser_check.py" "$out/index.html" "$out" --programs "$programs" "${flags[@]}" \
  || fail "the page as Chromium shows it"

# From those results again, compared with themselves: the baseline section, no change anywhere.
"$(dirname "$0")/../../bench/report" --build "$BUILD" --from "$out" --out "$WORK/again" --baseline "$out/compare" \
  >"$WORK/log" 2>&1 || { cat "$WORK/log"; fail "bench/report --from --baseline failed"; }
grep -q '<section id="baseline">' "$WORK/again/index.html" || fail "no baseline section"
if grep -q '"samples_ms"' "$out/compare/bench-${programs%%,*}.json"; then
  rows=$(grep -c '^<td>~</td>$' "$WORK/again/index.html" || true)
  [ "$rows" = $((${#MODES[@]} * $(echo "$programs" | tr ',' '\n' | wc -l))) ] \
    || fail "a run compared with itself: $rows rows of ~, not one per mode and program"
fi
/usr/bin/python3 "$(dirname "$0")/../bench/browser_check.py" "$WORK/again/index.html" "$WORK/again" \
  --programs "$programs" "${flags[@]}" >/dev/null || fail "the page from --from as Chromium shows it"
finish
