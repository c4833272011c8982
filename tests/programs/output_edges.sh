#!/usr/bin/env bash
# The outputs of --headless and --bench at their edges: never the model replaced, never two
# outputs in one file, never a temporary file left, never a failed write reported as success.
source "$(dirname "$0")/lib.bash"
p=$(program sse2)
# A refusal before the work is at once: a run of a million frames that went ahead would take
# most of an hour, and is cut short as a failure.
run() { # expected status, then the command; its output in $WORK/out and $WORK/err
  local want="$1" got=0
  shift
  timeout 120 "$@" >"$WORK/out" 2>"$WORK/err" || got=$?
  [ "$got" = "$want" ] || fail "'$*' exited with $got, expected $want: $(head -c 300 "$WORK/err")"
}
said() { grep -qF -- "$1" "$WORK/err" || fail "expected '$1' on stderr, got: $(head -c 300 "$WORK/err")"; }
temporaries() { find "$1" -name '.*' -type f; }

# An output that is the model, under its own name, another or through a symbolic link, is refused
# before any work (a million frames are never drawn), naming both; the model stays as it was.
mkdir "$WORK/m"
cd "$WORK/m"
cp "$SAMPLE" m.3ds
ln -s m.3ds link.3ds
ln m.3ds hard.3ds
sum=$(md5sum <m.3ds)
for c in "--headless m.3ds --frames 1000000 --frame-out m.3ds|--frame-out m.3ds: is the model m.3ds" \
  "--headless m.3ds --depth-out ./m.3ds|--depth-out ./m.3ds: is the model m.3ds" \
  "--headless link.3ds --png m.3ds|--png m.3ds: is the model link.3ds" \
  "--headless m.3ds --dump-mesh link.3ds|--dump-mesh link.3ds: is the model m.3ds" \
  "--headless hard.3ds --frame-out m.3ds|--frame-out m.3ds: is the model hard.3ds" \
  "--bench m.3ds --frames 65536 --json m.3ds|--json m.3ds: is the model m.3ds"; do
  IFS='|' read -r args message <<<"$c"
  # shellcheck disable=SC2086
  run 1 "$p" $args
  said "$message"
  [ "$(md5sum <m.3ds)" = "$sum" ] || fail "'$args' changed the model"
done
cp "$SAMPLE" shademap.bin
run 1 "$p" --headless shademap.bin --dump-tables .
said "--dump-tables ./shademap.bin: is the model shademap.bin"

# Two outputs to one file: only the last would be left, so neither is written. A dangling
# symbolic link is the file it would create (a chain of them too).
ln -s a.bin dangling.bin
ln -s dangling.bin chain.bin
mkdir t
ln -s ../a.bin t/shademap.bin
for c in "--frame-out s.bin --depth-out s.bin|--frame-out s.bin and --depth-out s.bin are one file" \
  "--frame-out s.bin --png ./s.bin|--frame-out s.bin and --png ./s.bin are one file" \
  "--dump-mesh s.bin --depth-out ../m/s.bin|--dump-mesh s.bin and --depth-out ../m/s.bin are one file" \
  "--dump-tables . --frame-out stripe.bin|--dump-tables ./stripe.bin and --frame-out stripe.bin are one file" \
  "--frame-out a.bin --depth-out dangling.bin|--frame-out a.bin and --depth-out dangling.bin are one file" \
  "--png chain.bin --frame-out a.bin|--frame-out a.bin and --png chain.bin are one file" \
  "--dump-tables t --frame-out a.bin|--dump-tables t/shademap.bin and --frame-out a.bin are one file"; do
  IFS='|' read -r args message <<<"$c"
  # shellcheck disable=SC2086
  run 1 "$p" --headless m.3ds $args
  said "$message"
  [ ! -e s.bin ] && [ ! -e stripe.bin ] && [ ! -e a.bin ] || fail "'$args' wrote an output"
done
rm -r dangling.bin chain.bin t

# Standard output that is the model, opened for writing or appending: refused as cat refuses
# "cat f >> f", whether a frame, a mesh, the bench's JSON or its table would go there.
for c in "1<>|--headless m.3ds --frames 1000000 --frame-out -|--frame-out -: is the model m.3ds" \
  ">>|--headless m.3ds --dump-mesh /dev/stdout|--dump-mesh /dev/stdout: is the model m.3ds" \
  ">>|--headless link.3ds --depth-out m.3ds|--depth-out m.3ds: is the model link.3ds" \
  ">>|--bench m.3ds --frames 65536 --json -|--json -: is the model m.3ds" \
  ">>|--bench hard.3ds --frames 65536|standard output is the model hard.3ds"; do
  IFS='|' read -r redirect args message <<<"$c"
  # shellcheck disable=SC2086
  run 1 bash -c "exec \"\$@\" $redirect m.3ds" standard-output "$p" $args
  said "$message"
  [ "$(md5sum <m.3ds)" = "$sum" ] || { fail "'$args $redirect m.3ds' changed the model"; cat "$SAMPLE" >m.3ds; }
done
# Devices and standard output may take several outputs.
run 0 "$p" --headless m.3ds --frame-out /dev/null --depth-out /dev/null --png /dev/null
"$p" --headless m.3ds --frame-out - --depth-out /dev/stdout >both.bin || fail "two outputs to standard output ended with $?"
[ "$(stat -c %s both.bin)" = 2880000 ] || fail "two outputs to standard output wrote $(stat -c %s both.bin) bytes"
rm both.bin
cd "$WORK"

# Past the file size limit, with the signal at its default: the write fails with "File too
# large", status 1, the earlier file intact and no temporary file.
mkdir "$WORK/limit"
for c in "--frame-out|good.bgra" "--dump-mesh|mesh.txt" "--dump-tables|." "--png|f.png"; do
  IFS='|' read -r option name <<<"$c"
  run 0 "$p" --headless "$SAMPLE" --mode 1 "$option" "$WORK/limit/$name"
  (cd "$WORK/limit" && find . -type f -exec md5sum {} + | sort) >"$WORK/before"
  run 1 bash -c 'ulimit -f 16; exec "$@"' limited "$p" --headless "$SAMPLE" --mode 3 "$option" "$WORK/limit/$name"
  said "File too large"
  (cd "$WORK/limit" && find . -type f -exec md5sum {} + | sort) >"$WORK/after"
  cmp -s "$WORK/before" "$WORK/after" || fail "$option past the size limit changed a file"
  [ -z "$(temporaries "$WORK/limit")" ] || fail "$option past the size limit left $(temporaries "$WORK/limit")"
done

# Standard output's write and close are checked at exit.
for args in "--bench $SAMPLE --frames 1 --modes 0" "--version" "--headless $SAMPLE --frame-out -"; do
  # shellcheck disable=SC2086
  set +e
  "$p" $args >/dev/full 2>"$WORK/err"
  got=$?
  set -e
  [ "$got" = 1 ] || fail "'$args' to /dev/full exited with $got"
  [ -s "$WORK/err" ] || fail "'$args' to /dev/full said nothing"
done

# Threads the system cannot start: a message naming the count, status 1, no crash. A frame takes
# as many threads as the processors it may use (two here), each thread's stack reserving 1 GB.
two=$(python3 -c 'import os; print(",".join(str(c) for c in sorted(os.sched_getaffinity(0))[:2]))')
if [ "$(nproc)" -ge 2 ]; then
  run 1 taskset -c "$two" bash -c 'ulimit -s 1000000 -v 900000; exec "$@"' limited "$p" --headless "$SAMPLE" --threads 450
  said "--threads: cannot start 2 threads"
else
  echo "SKIP: threads that cannot start: one processor, so no thread is started"
fi

# A name of 248 to 255 bytes: the temporary name stays within the limit.
long=$(printf 'n%.0s' {1..255})
for length in 248 255; do
  name=${long:0:$length}
  run 0 "$p" --headless "$SAMPLE" --frame-out "$WORK/$name"
  run 0 "$p" --headless "$SAMPLE" --frame-out "$WORK/$name"
  [ "$(stat -c %s "$WORK/$name")" = 1440000 ] || fail "the $length-byte name holds no frame"
  rm -f "$WORK/$name"
done

# --dump-tables: every table file's place before any work, the message naming the file; none
# written unless all can be.
mkdir -p "$WORK/tables/heightmap.bin"
run 1 "$p" --headless "$SAMPLE" --frames 1000000 --dump-tables "$WORK/tables"
said "--dump-tables $WORK/tables/heightmap.bin: Is a directory"
[ "$(ls "$WORK/tables")" = heightmap.bin ] || fail "--dump-tables wrote $(ls "$WORK/tables")"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null &&
  setpriv --reuid=65534 --regid=65534 --clear-groups "$p" --version >/dev/null 2>&1; then
  mkdir "$WORK/shut"
  chmod 755 "$WORK" "$WORK/shut"
  run 1 setpriv --reuid=65534 --regid=65534 --clear-groups "$p" --headless "$SAMPLE" --dump-tables "$WORK/shut"
  said "--dump-tables $WORK/shut/shademap.bin: Permission denied"
  chmod 700 "$WORK"
elif [ "$(id -u)" != 0 ]; then
  mkdir "$WORK/shut"
  chmod 555 "$WORK/shut"
  run 1 "$p" --headless "$SAMPLE" --dump-tables "$WORK/shut"
  said "--dump-tables $WORK/shut/shademap.bin: Permission denied"
fi

# The replacement keeps the permission bits of the file it replaces; a hard link to the old file
# keeps the old content.
printf 'old' >"$WORK/p.bgra"
chmod 600 "$WORK/p.bgra"
ln "$WORK/p.bgra" "$WORK/p-link.bgra"
run 0 "$p" --headless "$SAMPLE" --frame-out "$WORK/p.bgra"
[ "$(stat -c %a "$WORK/p.bgra")" = 600 ] || fail "the replaced private file is $(stat -c %a "$WORK/p.bgra")"
[ "$(stat -c %s "$WORK/p.bgra")" = 1440000 ] || fail "the private file holds no frame"
[ "$(cat "$WORK/p-link.bgra")" = old ] || fail "the hard link changed"

# Standard output is written where it stands, under any of its names (its own among them): a
# log it appends to is not truncated, nor replaced.
for target in /dev/stdout - "$WORK/app.log"; do
  printf 'log\n' >"$WORK/app.log"
  "$p" --headless "$SAMPLE" --frame-out "$target" >>"$WORK/app.log" || fail "--frame-out $target ended with $?"
  [ "$(stat -c %s "$WORK/app.log")" = 1440004 ] || fail "--frame-out $target >> app.log left $(stat -c %s "$WORK/app.log") bytes"
  [ "$(head -n 1 "$WORK/app.log")" = log ] || fail "--frame-out $target >> app.log lost the log"
done
"$p" --headless "$SAMPLE" --frame-out "$WORK/frame.ref"
"$p" --headless "$SAMPLE" --frame-out - --depth-out "$WORK/both.bin" >"$WORK/both.bin" ||
  fail "--frame-out - --depth-out FILE > FILE ended with $?"
[ "$(stat -c %s "$WORK/both.bin")" = 2880000 ] && cmp -s -n 1440000 "$WORK/both.bin" "$WORK/frame.ref" ||
  fail "--frame-out - --depth-out FILE > FILE did not leave the frame, then the depth, in FILE"
# The bench's JSON to standard output is all it holds there: the table goes to standard error.
"$p" --bench "$SAMPLE" --frames 1 --modes 0 --json - >"$WORK/bench.out" 2>"$WORK/bench.err" || fail "--json - ended with $?"
/usr/bin/python3 -c 'import json, sys; assert json.load(open(sys.argv[1]))["program"] == "facetlab-sse2"' \
  "$WORK/bench.out" || fail "--json - left more than the JSON on standard output: $(head -c 200 "$WORK/bench.out")"
grep -q '^   0  flat ' "$WORK/bench.err" || fail "--json - wrote no table to standard error"

# Closed standard descriptors: no file the program opens takes their place, so a run that
# writes nothing there succeeds; one that writes to the closed standard output still fails.
for closed in ">&-" "<&- 2>&-" "<&- >&- 2>&-"; do
  rm -f "$WORK/closed.bin"
  run 0 bash -c "exec \"\$@\" $closed" closed "$p" --headless "$SAMPLE" --frame-out "$WORK/closed.bin"
  cmp -s "$WORK/closed.bin" "$WORK/frame.ref" || fail "--frame-out with $closed wrote no frame"
done
run 1 bash -c 'exec "$@" >&-' closed "$p" --headless "$SAMPLE" --frame-out -
said "cannot write frame to -: Bad file descriptor"
run 1 bash -c 'exec "$@" >&-' closed "$p" --version
said "write error on standard output: Bad file descriptor"

# "--frame-out=" is an empty value: it never takes the next word for a file name.
cd "$WORK"
run 2 "$p" --headless "$SAMPLE" --frame-out= --trail
said "--frame-out: invalid value ''; allowed: a non-empty path"
[ ! -e "$WORK/--trail" ] || fail "--frame-out= --trail wrote a file named --trail"
run 0 "$p" --headless "$SAMPLE" --frame-out=-x
[ -s "$WORK/-x" ] || fail "--frame-out=-x wrote no file -x"
finish
