#!/usr/bin/env bash
# The processor check of the Windows programs on processors without their sets: a program names
# what is missing and which program to use, and ends with status 1; --version and --help still
# print there (from the arguments the Windows runtime keeps, __argc and __argv). The processors
# are emulated by qemu's user mode running 32-bit Wine's loader. Two things make Wine run there:
# WINELOADERNOEXEC keeps the loader from starting itself again (a new program would run on the
# real processor, outside qemu), and -R reserves the whole 32-bit address space for the guest
# up front, so that Wine finds the fixed addresses it maps (the shared user data at 0x7ffe0000)
# free of qemu's own mappings. A start takes about a minute of emulation, so the cases are few
# and run side by side.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
if ! command -v qemu-i386 >/dev/null; then
  echo "SKIP: qemu-i386 (Debian qemu-user) is not installed"
  exit 0
fi
LOADER=/usr/lib/wine/wine # what /usr/bin/wine starts for 32-bit programs
[ "$(head -c 5 "$LOADER" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 7f454c4601 ] ||
  { echo "SKIP: no 32-bit Wine loader at $LOADER (wine32)"; exit 0; }
# What each emulated processor runs, as the Linux programs answer it under qemu-x86_64: the
# Windows programs of the same names are held to it.
source "$(dirname "$0")/../programs/emulated.bash"
command -v qemu-x86_64 >/dev/null || { echo "SKIP: qemu-x86_64 (Debian qemu-user) is not installed"; exit 0; }
ask_emulated_processors
# program, emulated processor, arguments, expected status, line expected on stderr, on stdout
cases=()
refused() { # processor, arguments, expected status, what stdout shows: the program it refuses nearest its best
  local v best out=${4:-}
  v=$(emulated_refused_above "$1")
  best=$(emulated_best "$1")
  [ -n "$v" ] || return 0
  cases+=("$v|$1|$2|$3|facetlab-$v: this processor lacks $(emulated_missing "$v" "$1"), which this program is built for; use facetlab-$best instead|${out//PROGRAM/$v}")
}
refused Haswell "--headless MODEL --frames 0" 1
refused SandyBridge MODEL 1
refused Haswell --version 0 "variant PROGRAM, built for "
refused Nehalem --help 0 "--headless MODEL [OPTION]..."
refused "qemu64,-pni" "--bench MODEL" 1
cases+=("$(emulated_best Haswell)|Haswell|--check-processor|0||")
i=0
for c in "${cases[@]}"; do
  IFS='|' read -r v cpu args want text out <<<"$c"
  # shellcheck disable=SC2086
  (
    set +e
    WINELOADERNOEXEC=1 qemu-i386 -R 0xffff0000 -cpu "$cpu" "$LOADER" "$(exe "$v")" ${args//MODEL/model.3ds} \
      >"out.$i" 2>"err.$i"
    echo $? >"status.$i"
  ) &
  i=$((i + 1))
done
wait
i=0
for c in "${cases[@]}"; do
  IFS='|' read -r v cpu args want text out <<<"$c"
  got=$(cat "status.$i")
  tr -d '\r' <"err.$i" | grep -v "TCG doesn't support" >err || true
  [ "$got" = "$want" ] || fail "facetlab-$v.exe $args on $cpu exited with $got, expected $want: $(head -3 err)"
  if [ -n "$text" ]; then
    grep -qxF -- "$text" err || fail "facetlab-$v.exe $args on $cpu said: $(head -3 err)"
  else
    [ ! -s err ] || fail "facetlab-$v.exe $args on $cpu said: $(head -3 err)"
  fi
  if [ -n "$out" ]; then
    tr -d '\r' <"out.$i" | grep -qF -- "$out" || fail "facetlab-$v.exe $args on $cpu printed: $(head -3 "out.$i")"
  fi
  i=$((i + 1))
done
finish
