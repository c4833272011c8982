#!/usr/bin/env bash
# The bench tools at their edges: --help without the modules that only some of them need, results
# redrawn from their JSON alone where no build is at hand, and every refusal one line on standard
# error with its status, never a traceback.
source "$(dirname "$0")/lib.bash"
tools=$(cd "$(dirname "$0")/../../bench" && pwd)
fixtures=$(cd "$(dirname "$0")/../bench" && pwd)
# The status expected, then what the one line on standard error says, then the command.
refused() {
  local want=$1 text=$2 got=0
  shift 2
  "$@" >"$WORK/out" 2>"$WORK/err" || got=$?
  [ "$got" = "$want" ] || fail "'$*': status $got, not $want: $(tail -3 "$WORK/err")"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "'$*': not one line on stderr: $(head -5 "$WORK/err")"
  grep -qF -- "$text" "$WORK/err" || fail "'$*' said: $(head -3 "$WORK/err")"
}

# Real results of every program this processor runs, and a sweep made for the test.
"$tools/compare" --build "$BUILD" --frames 2 --modes 0,9 --out "$WORK/runs" "$SAMPLE" >/dev/null 2>"$WORK/err" ||
  fail "bench/compare: $(tail -1 "$WORK/err")"
mkdir -p "$WORK/page"
cp -r "$WORK/runs" "$WORK/page/compare"
/usr/bin/python3 - "$WORK" "$fixtures" <<'PY'
import sys
sys.path.insert(0, sys.argv[2])
import fixtures as fx
fx.sweep(sys.argv[1] + "/sweep", lambda f, s, p: 0.04 + 25e-6 * f + 10e-6 * s + 2e-6 * p)
PY

# scipy (the sweep's fit) and markdown (the report's page) hidden: every tool's --help works, and
# a tool that needs one names its package.
for module in scipy markdown; do
  mkdir -p "$WORK/hidden/$module"
  echo "raise ModuleNotFoundError(\"No module named '$module'\", name='$module')" >"$WORK/hidden/$module/__init__.py"
done
for tool in compare scale report contention; do
  PYTHONPATH="$WORK/hidden" "$tools/$tool" --help >"$WORK/out" 2>"$WORK/err" ||
    fail "bench/$tool --help without scipy and markdown: $(tail -1 "$WORK/err")"
  grep -q "^usage: " "$WORK/out" || fail "bench/$tool --help printed no usage"
done
refused 1 "bench/scale: needs the Python module scipy: install python3-scipy" \
  env PYTHONPATH="$WORK/hidden" "$tools/scale" --from "$WORK/sweep" --out "$WORK/fit"
status=0
PYTHONPATH="$WORK/hidden" "$tools/report" --build "$BUILD" --from "$WORK/page" --out "$WORK/page-0" \
  >/dev/null 2>"$WORK/err" || status=$?
[ "$status" = 1 ] && [ "$(tail -1 "$WORK/err")" = "bench/report: needs the Python module markdown: install python3-markdown (tools/install-deps installs it)" ] ||
  fail "bench/report without markdown: status $status: $(tail -3 "$WORK/err")"

# Without a build (results copied to another machine): --from reads the programs, their order and
# rotation forms and the modes from the JSON alone.
none="$WORK/no-build"
FACETLAB_BUILD=$none "$tools/compare" --build "$none" --from "$WORK/runs" --out "$WORK/again" >/dev/null 2>"$WORK/err" ||
  fail "bench/compare --from without a build: $(tail -1 "$WORK/err")"
measured=()
for v in "${VARIANTS[@]}"; do [ -e "$WORK/runs/bench-$v.json" ] && measured+=("facetlab-$v"); done
header="| mode | name | $(printf '%s | ' "${measured[@]}" | sed 's/ $//')"
grep -qxF "$header" "$WORK/again/compare.md" || fail "without a build the time table is not '$header': $(grep -m1 '^| mode | name' "$WORK/again/compare.md")"
grep -q "^| 9 | flat, float depth | " "$WORK/again/compare.md" || fail "without a build the modes have no names"
grep -q "one column per rotation form: .*(form A: .*)" "$WORK/again/compare.md" ||
  fail "without a build the programs have no rotation forms: $(grep 'rotation form' "$WORK/again/compare.md")"
FACETLAB_BUILD=$none "$tools/scale" --build "$none" --from "$WORK/sweep" --out "$WORK/fit" >/dev/null 2>"$WORK/err" ||
  fail "bench/scale --from without a build: $(tail -1 "$WORK/err")"
grep -q '^| facetlab-avx | 1 | Gouraud |' "$WORK/fit/scale.md" || fail "bench/scale --from without a build fitted nothing"
FACETLAB_BUILD=$none "$tools/report" --build "$none" --from "$WORK/page" --out "$WORK/page-1" >/dev/null 2>"$WORK/err" ||
  fail "bench/report --from without a build: $(tail -1 "$WORK/err")"
grep -q '<section id="time">' "$WORK/page-1/index.html" || fail "bench/report --from without a build has no time section"
# bench/report --from keeps its --build: a build of facetlab-sse2 alone shows facetlab-sse2 alone.
mkdir "$WORK/sse2-only"
grep -P '^sse2\t' "$BUILD/programs.tsv" >"$WORK/sse2-only/programs.tsv"
ln -s "$BUILD/facetlab-sse2" "$WORK/sse2-only/facetlab-sse2"
"$tools/report" --build "$WORK/sse2-only" --from "$WORK/page" --out "$WORK/page-2" >/dev/null 2>"$WORK/err" ||
  fail "bench/report --build --from: $(tail -1 "$WORK/err")"
grep -q '^| mode | name | facetlab-sse2 |$' "$WORK/page-2/compare/compare.md" ||
  fail "bench/report --from dropped its --build: $(grep -m1 '^| mode | name' "$WORK/page-2/compare/compare.md")"

# Outputs that cannot be made, and results that are not a bench's: one line, status 1 and 2.
refused 1 "bench/compare: --out /dev/null/x: Not a directory" "$tools/compare" --from "$WORK/runs" --out /dev/null/x
refused 1 "bench/scale: --out /dev/null/x: Not a directory" "$tools/scale" --from "$WORK/sweep" --out /dev/null/x
refused 1 "bench/report: --out /dev/null/x: Not a directory" "$tools/report" --from "$WORK/page" --out /dev/null/x
refused 1 "bench/contention: --out /dev/null/x: Not a directory" \
  "$tools/contention" --build "$BUILD" --program "$BASELINE" --busy 1 --out /dev/null/x "$SAMPLE"
refused 2 "bench/contention: --build $none: no program table (programs.tsv) there" \
  env FACETLAB_BUILD="$none" "$tools/contention" --build "$none" --out "$WORK/c"
# A build's table without the program asked for.
mkdir "$WORK/table-only"
cp "$BUILD/programs.tsv" "$WORK/table-only/"
ln -s "$BUILD/facetlab-$BASELINE" "$WORK/table-only/facetlab-$BASELINE"
refused 2 "bench/contention: --build $WORK/table-only: no program facetlab-${VARIANTS[0]} there" \
  "$tools/contention" --build "$WORK/table-only" --program "${VARIANTS[0]}" --out "$WORK/c"
mkdir "$WORK/bad"
for c in '{}|not the JSON of a bench: no "model"' 'x|not JSON: Expecting value' \
  '{"model": "m", "vertices": 1, "faces": 1, "startup_ms": {"read": 0, "prepare": 0, "tables": 0, "total": 0}, "modes": [{"mode": 0, "covered_pixels": 1, "ms": {}}]}|not the JSON of a bench: mode 0: "ms" without min, q1, median, q3, max'; do
  IFS='|' read -r content message <<<"$c"
  printf '%s\n' "$content" >"$WORK/bad/bench-${VARIANTS[0]}.json"
  refused 2 "bench/compare: $WORK/bad/bench-${VARIANTS[0]}.json: $message" "$tools/compare" --from "$WORK/bad" --out "$WORK/c"
  refused 2 "bench/compare: $WORK/bad/bench-${VARIANTS[0]}.json: $message" \
    "$tools/compare" --from "$WORK/runs" --baseline "$WORK/bad" --out "$WORK/c"
done
echo '{}' >"$WORK/bad/sweep.json"
refused 2 "bench/scale: $WORK/bad/sweep.json: not the sweep.json of bench/scale" "$tools/scale" --from "$WORK/bad" --out "$WORK/s"
finish
