# What the processors that qemu's user mode emulates run, as the programs themselves answer it:
# each program of the table asked --check-processor on each emulated processor. Sourced after
# lib.bash by the tests of the processor check, which hold the programs' refusals (what they
# name as missing, which program they name instead) to these answers and the table's features.
# Oldest first; each has every feature of the one before it.
EMULATED=("qemu64,-pni" qemu64 Nehalem SandyBridge Haswell)
declare -A EMULATED_RUNS # "PROCESSOR PROGRAM": 0 where the program runs there, else its status
ask_emulated_processors() {
  local cpu v
  for cpu in "${EMULATED[@]}"; do
    for v in "${PROGRAMS[@]}"; do
      set +e
      qemu-x86_64 -cpu "$cpu" "$LINUX_PROGRAMS/facetlab-$v" --check-processor >/dev/null 2>&1
      EMULATED_RUNS["$cpu $v"]=$?
      set -e
    done
  done
}
# The best program a processor runs: the first of the table that says so.
emulated_best() { # processor
  local v
  for v in "${PROGRAMS[@]}"; do [ "${EMULATED_RUNS["$1 $v"]}" = 0 ] && { echo "$v"; return; }; done
}
# The program ranked just above the best a processor runs: the one it refuses nearest the top of
# what it runs (nothing where it runs the first).
emulated_refused_above() { # processor
  local v previous=""
  for v in "${PROGRAMS[@]}"; do
    [ "${EMULATED_RUNS["$1 $v"]}" = 0 ] && { echo "$previous"; return; }
    previous=$v
  done
}
# Whether a processor has a feature: some program it runs asks for it.
emulated_has() { # processor, feature
  local v
  for v in "${PROGRAMS[@]}"; do
    [ "${EMULATED_RUNS["$1 $v"]}" = 0 ] && [[ " ${FEATURES[$v]} " == *" $2 "* ]] && return 0
  done
  return 1
}
# The features of a program a processor lacks, as the refusal names them: in capitals, AVX-512's
# extensions as AVX-512F, ..., separated by ", ".
emulated_missing() { # program, processor
  local f name list=()
  for f in ${FEATURES[$1]}; do
    emulated_has "$2" "$f" && continue
    name=${f^^}
    [[ "$name" == AVX512* ]] && name="AVX-512${name#AVX512}"
    list+=("$name")
  done
  local IFS=,
  echo "${list[*]}" | sed 's/,/, /g'
}
