#!/usr/bin/env bash
# Band-parallel frames are byte-identical to one-thread frames: --threads N for N = 2, 3, 7, 16
# and 450 against --threads 1, frame and depth images, in every mode, with and without the
# trail, on three models, at several steps and zooms, zoomed far in included (corners clamped to
# the 16-bit range), in every program. The other techniques draw the same images on one thread,
# 3 and 450 threads (a subset of the counts: each band count's images are the scanline walk's
# already). A frame takes no more threads than the processors the process may use, so the larger
# counts draw on those (the unit tests draw up to one row a band).
source "$(dirname "$0")/lib.bash"
three_models
# step|extra arguments; two frames, so that the trail's second frame starts from a drawn one
views=(
  "0|"
  "37|--zoom-in 6"
  "128|--zoom-in 40"
  "200|--trail"
  "90|--trail --zoom-in 3"
)
# One job per program, model, view and mode: the one-thread images, then each thread count's.
job() {
  local v="$1" model="$2" view="$3" mode="$4" step extra out
  read -ra TECHNIQUES <<<"$TECHNIQUE_LIST"
  IFS='|' read -r step extra <<<"$view"
  read -ra args <<<"$extra"
  out="$WORK/$v-$(basename "$model")-$step-$mode"
  local run=("$RUN/facetlab-$v" --headless "$model" --mode "$mode" --step "$step" --frames 2 "${args[@]}")
  "${run[@]}" --frame-out "$out.1.frame" --depth-out "$out.1.depth" || { echo "FAIL: ${run[*]} exited with $?"; return; }
  local technique n
  for technique in "${TECHNIQUES[@]}"; do
    local counts=(1 3 450)
    [ "$technique" = "${TECHNIQUES[0]}" ] && counts=(2 3 7 16 450)
    for n in "${counts[@]}"; do
      "${run[@]}" --technique "$technique" --threads "$n" --frame-out "$out.n.frame" --depth-out "$out.n.depth" ||
        { echo "FAIL: ${run[*]} --technique $technique --threads $n exited with $?"; continue; }
      for kind in frame depth; do
        cmp -s "$out.1.$kind" "$out.n.$kind" ||
          echo "FAIL: $kind differs with --technique $technique --threads $n: ${run[*]}"
      done
    done
  done
  rm -f "$out".*
}
export -f job
export RUN WORK
# The techniques for the jobs, which bash -c starts without the arrays.
export TECHNIQUE_LIST="${TECHNIQUES[*]}"
for v in "${RUNNABLE[@]}"; do
  for model in "${models[@]}"; do
    for view in "${views[@]}"; do
      for mode in "${MODES[@]}"; do printf '%s\0%s\0%s\0%s\0' "$v" "$model" "$view" "$mode"; done
    done
  done
done | xargs -0 -n 4 -P 6 bash -c 'job "$@"' _ >"$WORK/results"
while read -r line; do fail "${line#FAIL: }"; done < <(grep '^FAIL' "$WORK/results" || true)
# The images above prove nothing if the option were ignored: a long run with --threads 16 has its
# 16 threads, or as many as the processors it may use; pinned to one processor it draws on the
# one thread it has. A process under an emulator (qemu-user) holds threads of the emulator's own
# as well: as many as a run with --threads 1 holds beyond its one.
running_threads() { # processors (a taskset list), --threads, the least threads to wait for
  taskset -c "$1" "$RUN/facetlab-${RUNNABLE[0]}" --headless "$SAMPLE" --threads "$2" --frames 1000000 &
  local pid=$! threads=0
  for _ in $(seq 100); do
    threads=$(ls "/proc/$pid/task" 2>/dev/null | wc -l)
    [ "$threads" -ge "$3" ] && break
    sleep 0.05
  done
  sleep 0.2
  threads=$(ls "/proc/$pid/task" 2>/dev/null | wc -l)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  echo "$threads"
}
first=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
own=$(($(running_threads "$first" 1 1) - 1))
threads_of() { # processors (a taskset list), expected threads
  local threads
  threads=$(($(running_threads "$1" 16 $(($2 + own))) - own))
  [ "$threads" = "$2" ] || fail "--threads 16 on processors $1 ran on $threads threads, not $2"
}
allowed=$(nproc)
threads_of "$(taskset -pc $$ | sed 's/.*: //')" $((allowed < 16 ? allowed : 16))
threads_of "$first" 1
echo "$((${#RUNNABLE[@]} * ${#models[@]} * ${#views[@]} * ${#MODES[@]})) views compared on 5 thread counts," \
  "and by ${TECHNIQUES[*]:1} on one thread, 3 and 450"
finish
