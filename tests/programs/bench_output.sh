#!/usr/bin/env bash
# The bench's outputs: its JSON path is checked before the bench, its "model" string is valid
# UTF-8 for any file name, and each row of the table is written as soon as it is measured.
source "$(dirname "$0")/lib.bash"
p=$(program sse2)

# A JSON file that cannot be written fails at once: no table, no bench.
set +e
"$p" --bench "$SAMPLE" --json "$WORK/missing-dir/x.json" >"$WORK/out" 2>"$WORK/err"
got=$?
set -e
[ "$got" = 1 ] || fail "--json in a missing directory exited with $got"
grep -qxF "$p: --json $WORK/missing-dir/x.json: No such file or directory" "$WORK/err" ||
  fail "--json in a missing directory said: $(cat "$WORK/err")"
[ ! -s "$WORK/out" ] || fail "the bench ran before its --json path was checked"

# A model whose name is not UTF-8 (Latin-1 e acute, a stray continuation byte).
model="$WORK/caf"$'\xe9'"-"$'\x80'".3ds"
cp "$SAMPLE" "$model"
"$p" --bench "$model" --modes 0 --frames 1 --json "$WORK/b.json" >/dev/null || fail "bench of $model exited with $?"
python3 - "$WORK/b.json" <<'PY' || fail "the JSON of a non-UTF-8 model name is not valid"
import json, sys
raw = open(sys.argv[1], "rb").read()
raw.decode("utf-8")  # strict
model = json.loads(raw)["model"]
assert model.endswith("/caf\ufffd-\ufffd.3ds"), model
PY

# Standard output to a file: once the first row is there the bench is still measuring the other
# modes, and a SIGTERM then leaves the rows measured so far.
"$p" --bench "$SAMPLE" --frames 4096 >"$WORK/table" 2>&1 &
bench=$!
until grep -q '^   0  flat ' "$WORK/table" || ! kill -0 "$bench" 2>/dev/null; do sleep 0.05; done
if kill -TERM "$bench" 2>/dev/null; then
  set +e
  wait "$bench"
  got=$?
  set -e
  [ "$got" = 143 ] || fail "the bench ended with $got after SIGTERM"
  grep -q '^   0  flat ' "$WORK/table" || fail "the interrupted bench left no row"
  grep -q '^mode  name' "$WORK/table" || fail "the interrupted bench left no table heading"
  ! grep -q '^   9  ' "$WORK/table" || fail "the bench had measured every mode before its first row showed"
else
  fail "the first row appeared only when the whole bench had ended: $(head -c 300 "$WORK/table")"
fi
finish
