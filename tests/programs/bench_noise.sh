#!/usr/bin/env bash
# A bench that shares its processor with a busy loop says so: the warning block with the reasons
# "the bench ran only part of the time" and "runnable tasks beside it", the same reasons in its
# JSON, and --quiet hides the block but not the JSON's reasons; the halves of the frames are
# judged over whole turns only. Nothing here asserts a time.
source "$(dirname "$0")/lib.bash"
p=$(program avx)
"$p" --version >/dev/null 2>&1 || p=$(program sse2)
# The last processor this test may use carries both the loop and the bench.
cpu=$(/usr/bin/python3 -c 'import os; print(max(os.sched_getaffinity(0)))')
idle=$(/usr/bin/python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
taskset -c "$cpu" sh -c 'while :; do :; done' &
loop=$!
trap 'kill "$loop" 2>/dev/null; wait "$loop" 2>/dev/null || true; rm -rf "$WORK"' EXIT
# The loop is runnable on that processor before the bench looks.
until [ "$(awk '{print $3}' "/proc/$loop/stat")" = R ]; do sleep 0.05; done

taskset -c "$cpu" "$p" --bench "$SAMPLE" --modes 0 --frames 64 --json "$WORK/busy.json" >"$WORK/out" \
  || fail "the bench beside a busy loop exited with $?"
grep -qx "WARNING: the bench result may be unstable" "$WORK/out" || fail "no warning beside a busy loop"
grep -q "^\* the bench ran only [0-9]* % of the time it measured" "$WORK/out" || fail "the warning names no CPU share"
grep -q "^\* other processes' runnable tasks on the bench's processor $cpu: " "$WORK/out" ||
  fail "the warning names no runnable task beside the bench"
grep -q "^  -> .*taskset -c N" "$WORK/out" || fail "the warning says nothing of pinning"
grep -q -- "--quiet hides this warning" "$WORK/out" || fail "the warning does not name --quiet"
/usr/bin/python3 - "$WORK/busy.json" "$cpu" <<'PY' || fail "the JSON does not carry the machine's state and the reasons"
import json, sys
r = json.load(open(sys.argv[1]))
machine, stability = r["machine"], r["stability"]
assert machine["pinned"] and machine["processors_allowed"] == 1, machine
assert machine["processor_list"] == sys.argv[2], machine
assert machine["cpu_share_judged"] and machine["cpu_share"] < stability["limits"]["cpu_share_min"], machine
assert machine["before"]["runnable_beside"] >= 1, machine
keys = [reason["key"] for reason in stability["reasons"]]
assert stability["unstable"] and {"cpu_share", "runnable"} <= set(keys), keys
for reason in stability["reasons"]:
    assert reason["text"] and reason["advice"], reason
    assert all(isinstance(m, int) for m in reason["modes"]), reason
assert set(r["modes"][0]["stability"]) == {"spread", "halves", "slow_frames"}
PY

# Two threads on two processors, one of them the busy loop's: one free processor is too few.
if [ "$idle" != "$cpu" ]; then
  taskset -c "$idle,$cpu" "$p" --bench "$SAMPLE" --modes 0 --frames 16 --threads 2 >"$WORK/out" ||
    fail "the two-thread bench beside a busy loop exited with $?"
  grep -q "^\* other processes' runnable tasks on the bench's processors .* leaving fewer than the 2 free that its 2 threads need" \
    "$WORK/out" || fail "two threads beside a busy loop: $(grep -A1 '^\*' "$WORK/out")"
fi

# Over part of a turn the two halves of the frames see the model from other sides, so their
# difference is the view's, not the machine's: not judged, on an idle processor or a busy one;
# over a whole turn it is.
taskset -c "$idle" "$p" --bench "$SAMPLE" --modes 0,3,7 --frames 64 --json "$WORK/part.json" >"$WORK/out" \
  || fail "the bench over part of a turn exited with $?"
! grep -q "second half of the frames differs" "$WORK/out" || fail "part of a turn was judged by its halves: $(grep -A1 "second half of the frames differs" "$WORK/out")"
taskset -c "$idle" "$p" --bench "$SAMPLE" --modes 0 --frames 256 --json "$WORK/turn.json" >/dev/null \
  || fail "the bench over a turn exited with $?"
/usr/bin/python3 - "$WORK/part.json" "$WORK/turn.json" <<'PY' || fail "the halves of part of a turn are not null, or those of a turn not a number"
import json, sys
part, turn = (json.load(open(f)) for f in sys.argv[1:])
assert all(m["stability"]["halves"] is None for m in part["modes"]), part["modes"]
assert "halves" not in [reason["key"] for reason in part["stability"]["reasons"]]
assert isinstance(turn["modes"][0]["stability"]["halves"], float), turn["modes"][0]["stability"]
PY

taskset -c "$cpu" "$p" --bench "$SAMPLE" --modes 0 --frames 16 --quiet --json "$WORK/quiet.json" >"$WORK/out" \
  || fail "the quiet bench exited with $?"
! grep -q "WARNING" "$WORK/out" || fail "--quiet printed the warning"
grep -q '"key": "cpu_share"' "$WORK/quiet.json" || fail "--quiet left the reasons out of the JSON"
set +e
"$p" --quiet "$SAMPLE" >/dev/null 2>"$WORK/err"
[ $? = 2 ] || fail "--quiet without --bench was accepted"
set -e
grep -q -- "--quiet is an option of --bench" "$WORK/err" || fail "--quiet without --bench: $(cat "$WORK/err")"
finish
