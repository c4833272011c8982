#!/usr/bin/env bash
# The Windows programs compute what the Linux programs of the same name compute: the same
# prepared mesh (texture coordinates from atan2), the same tables, and byte-identical colour
# and depth buffers in every mode at rotation steps 0, 37 and 200 (cos and sin); and the
# frames drawn in bands on several threads equal the Linux programs' one-thread frames.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
"$LINUX_BUILD/facetlab-make3ds" cube cube.3ds
"$LINUX_BUILD/facetlab-make3ds" sphere 24 sphere.3ds
# Runs the Windows and the Linux program of one name; an @ in an argument becomes win or linux.
both() { # program, what is run, arguments
  local v=$1 name=$2 status=0
  shift 2
  wine "$(exe "$v")" --headless "${@//@/win}" 2>err || status=$?
  [ "$status" = 0 ] || fail "facetlab-$v.exe $name ended with $status: $(tr -d '\r' <err | head -3)"
  "$(linux_program "$v")" --headless "${@//@/linux}" || fail "facetlab-$v $name ended with $?"
}
same() { # file on both sides, what it is
  cmp -s "win.$1" "linux.$1" || fail "$2 differs between facetlab-$v.exe and facetlab-$v"
}
images=0
for v in "${RUNNABLE[@]}"; do
  for model in model.3ds cube.3ds sphere.3ds; do
    both "$v" "mesh of $model" "$model" --dump-mesh @.mesh
    same mesh "the prepared mesh of $model"
  done
  mkdir -p win.tables linux.tables
  both "$v" tables model.3ds --lights 4321 --dump-tables @.tables
  for table in shademap spotmap stripe heightmap; do same "tables/$table.bin" "$table.bin"; done
  for step in 0 37 200; do
    for mode in "${MODES[@]}"; do
      both "$v" "mode $mode step $step" model.3ds --mode "$mode" --step "$step" --frame-out @.frame --depth-out @.depth
      same frame "the colour buffer of mode $mode at step $step"
      same depth "the depth buffer of mode $mode at step $step"
      images=$((images + 1))
    done
  done
done
# Banded frames: two frames each (the trail's second starts from a drawn one), the Windows
# program on threads, the Linux program on one.
banded() { # program, mode, threads, extra arguments
  local v=$1 mode=$2 n=$3 status=0
  shift 3
  wine "$(exe "$v")" --headless model.3ds --mode "$mode" --step 90 --frames 2 --threads "$n" "$@" \
    --frame-out win.frame --depth-out win.depth 2>err || status=$?
  [ "$status" = 0 ] || fail "facetlab-$v.exe --threads $n mode $mode ended with $status: $(tr -d '\r' <err | head -3)"
  "$(linux_program "$v")" --headless model.3ds --mode "$mode" --step 90 --frames 2 "$@" \
    --frame-out linux.frame --depth-out linux.depth || fail "facetlab-$v mode $mode ended with $?"
  same frame "the colour buffer of mode $mode on $n threads $*"
  same depth "the depth buffer of mode $mode on $n threads $*"
  images=$((images + 1))
}
for v in "${RUNNABLE[@]}"; do
  for mode in 0 1 2 3 4 5 6 7 8 9; do banded "$v" "$mode" 5; done
  banded "$v" 1 16 --trail --zoom-in 6
  banded "$v" 8 450
done
echo "$images views compared, colour and depth buffers byte for byte"
finish
