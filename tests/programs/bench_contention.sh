#!/usr/bin/env bash
# bench/contention runs a few frames on two processors, one of them kept busy, writes its table
# and chart, and leaves no busy process and no bench behind: neither when it ends nor when it is
# stopped in the middle of a run, by Ctrl-C or SIGTERM (one line, no traceback) or killed by
# SIGKILL, SIGHUP or SIGQUIT. (Its timings are a benchmark, not checked here.)
source "$(dirname "$0")/lib.bash"
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
two=$(/usr/bin/python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
[[ "$two" == *,* ]] || { echo "SKIP: bench/contention needs two processors, this test may use $two"; exit 0; }
# Each run in a session of its own, so that a busy process left behind is found by its session.
left_in_session() {
  ps -e -o sid=,pid=,args= | awk -v sid="$1" '$1 == sid && /while :; do :; done/' || true
}
benches_in_session() {
  ps -e -o sid=,pid=,args= | awk -v sid="$1" '$1 == sid && / --bench /' || true
}
# Waits up to 10 s for what $1 (left_in_session or benches_in_session) finds in session $2.
await() {
  for _ in $(seq 200); do
    [ -n "$("$1" "$2")" ] && return 0
    sleep 0.05
  done
  return 1
}
contention() { # output directory, further arguments
  local out=$1
  shift
  # SIGQUIT at its default, which a background job of a script otherwise ignores.
  setsid env --default-signal=QUIT taskset -c "$two" "$ROOT/bench/contention" --build "$BUILD" --program sse2 \
    --out "$out" "$@" "$SAMPLE" >"$out.log" 2>&1 &
}
contention "$WORK/done" --frames 2 --modes 0,8 --busy 1
pid=$!
wait "$pid" || fail "bench/contention exited with $?: $(tail -3 "$WORK/done.log")"
grep -q "1 of the 2 processors busy" "$WORK/done/contention.md" || fail "no busy table in contention.md"
grep -q "^| 8 | shaded lines |" "$WORK/done/contention.md" || fail "contention.md has no row of mode 8"
[ -s "$WORK/done/contention.svg" ] || fail "no contention.svg"
[ -z "$(left_in_session "$pid")" ] || fail "busy processes left after the end: $(left_in_session "$pid")"
# Stopped in the middle: once its busy process runs, by SIGINT (Ctrl-C) and by SIGTERM.
for sig in INT TERM; do
  contention "$WORK/$sig" --frames 300 --modes 0 --busy 1 --rounds 20
  pid=$!
  await left_in_session "$pid" || fail "SIG$sig: no busy process started"
  kill -"$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" = "$((128 + $(kill -l "$sig")))" ] || fail "SIG$sig: bench/contention ended with status $status"
  [ "$sig" != INT ] || [ "$(cat "$WORK/$sig.log")" = "bench/contention: interrupted" ] ||
    fail "SIGINT: bench/contention said: $(head -5 "$WORK/$sig.log")"
  sleep 0.2
  [ -z "$(left_in_session "$pid")" ] || fail "SIG$sig: busy processes left: $(left_in_session "$pid")"
done
# Killed while its bench runs (one of many seconds): the bench dies with it at once, as the busy
# processes do.
for sig in KILL HUP QUIT; do
  contention "$WORK/$sig" --frames 20000 --modes 0 --busy 1
  pid=$!
  await benches_in_session "$pid" || fail "SIG$sig: no bench started"
  kill -"$sig" "$pid"
  wait "$pid" && fail "SIG$sig: bench/contention ended with status 0"
  for _ in $(seq 40); do
    [ -z "$(benches_in_session "$pid")$(left_in_session "$pid")" ] && break
    sleep 0.05
  done
  [ -z "$(benches_in_session "$pid")" ] || fail "SIG$sig: its bench still runs: $(benches_in_session "$pid")"
  [ -z "$(left_in_session "$pid")" ] || fail "SIG$sig: busy processes left: $(left_in_session "$pid")"
  pkill -KILL -s "$pid" 2>/dev/null || true
done
# A busy count that leaves no processor free is refused.
status=0
taskset -c "$two" "$ROOT/bench/contention" --build "$BUILD" --busy 2 --out "$WORK/none" "$SAMPLE" \
  >"$WORK/none.log" 2>&1 || status=$?
[ "$status" = 2 ] || fail "--busy 2 on 2 processors ended with $status, not 2"
finish
