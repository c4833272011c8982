#!/usr/bin/env bash
# On a processor without its instruction sets a program names what is missing and which
# program to use, and ends with status 1 instead of an illegal instruction; --version and
# --help still print there. The processors are emulated by qemu's user mode, and what each runs
# is what the programs answer to --check-processor there (tests/programs/emulated.bash): a
# program that says it runs must run, and one that says it does not is refused with the
# features of its row that no program the processor runs asks for, naming the best that does.
source "$(dirname "$0")/lib.bash"
source "$(dirname "$0")/emulated.bash"
# The ARM programs' check passes on every ARM processor (tests/aarch64/processor.sh).
if [ "${ARCH[$BASELINE]}" != x86 ]; then
  echo "SKIP: the emulated x86 processors test the x86 programs, not this build's ${ARCH[$BASELINE]} ones"
  exit 0
fi
if ! command -v qemu-x86_64 >/dev/null; then
  echo "SKIP: qemu-x86_64 (Debian qemu-user) is not installed"
  exit 0
fi
ask_emulated_processors
# The answers themselves: the baseline runs everywhere, each processor runs what the older ones
# run, and the newest runs more than the oldest.
previous=""
for cpu in "${EMULATED[@]}"; do
  for v in "${PROGRAMS[@]}"; do
    status=${EMULATED_RUNS["$cpu $v"]}
    [ "$status" = 0 ] || [ "$status" = 1 ] || fail "facetlab-$v --check-processor on $cpu ended with $status"
    if [ -n "$previous" ] && [ "${EMULATED_RUNS["$previous $v"]}" = 0 ] && [ "$status" != 0 ]; then
      fail "facetlab-$v runs on $previous but not on $cpu"
    fi
  done
  previous=$cpu
done
[ "${EMULATED_RUNS["${EMULATED[0]} $BASELINE"]}" = 0 ] || fail "the baseline facetlab-$BASELINE does not run on ${EMULATED[0]}"
[ "$(emulated_best "${EMULATED[-1]}")" != "$(emulated_best "${EMULATED[0]}")" ] ||
  fail "${EMULATED[-1]} runs no better program than ${EMULATED[0]}"

# program, emulated processor, arguments, expected status, line expected on stderr, on stdout
cases=()
k=0
for cpu in "${EMULATED[@]}"; do
  best=$(emulated_best "$cpu")
  for v in "${PROGRAMS[@]}"; do
    if [ "${EMULATED_RUNS["$cpu $v"]}" = 0 ]; then
      cases+=("$v|$cpu|--headless MODEL --frames 0|0||")
      continue
    fi
    refusal="facetlab-$v: this processor lacks $(emulated_missing "$v" "$cpu"), which this program is built for; use facetlab-$best instead"
    cases+=("$v|$cpu|--headless MODEL --frames 0|1|$refusal|"
      "$v|$cpu|--version|0|$refusal|variant $v, built for ${SETS[$v]}")
    # The check runs before the command line is read: each of these is refused alike, or prints.
    case $((k++ % 4)) in
      0) cases+=("$v|$cpu|--bench MODEL|1|$refusal|") ;;
      1) cases+=("$v|$cpu|MODEL|1|$refusal|") ;;
      2) cases+=("$v|$cpu|-h|0|$refusal|  or:  $(program "$v") --headless MODEL [OPTION]...") ;;
      3) cases+=("$v|$cpu|-- --version|1|$refusal|") ;; # after --, a model's name
    esac
  done
done
for c in "${cases[@]}"; do
  IFS='|' read -r v cpu args want text out <<<"$c"
  set +e
  # shellcheck disable=SC2086
  qemu-x86_64 -cpu "$cpu" "$(program "$v")" ${args//MODEL/$SAMPLE} >"$WORK/out" 2>"$WORK/err"
  got=$?
  set -e
  [ "$got" = "$want" ] || fail "facetlab-$v $args on $cpu exited with $got, expected $want"
  if [ -n "$text" ]; then
    grep -qxF -- "$text" "$WORK/err" || fail "facetlab-$v $args on $cpu said: $(grep -v warning "$WORK/err")"
  else
    [ -z "$(grep -v warning "$WORK/err")" ] || fail "facetlab-$v $args on $cpu said: $(cat "$WORK/err")"
  fi
  if [ -n "$out" ]; then
    grep -qxF -- "$out" "$WORK/out" || fail "facetlab-$v $args on $cpu printed: $(head -3 "$WORK/out")"
  elif [ "$want" != 0 ]; then
    [ ! -s "$WORK/out" ] || fail "facetlab-$v $args on $cpu printed: $(head -3 "$WORK/out")"
  fi
done
echo "${#cases[@]} runs on ${#EMULATED[@]} emulated processors checked"
finish
