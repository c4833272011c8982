#!/usr/bin/env bash
# The command line of the Windows programs: --version, --help, --bench and the headless
# refusals end with the statuses of the Linux programs, the threads sweep runs; outputs replace
# their files whole.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
run() { # expected status, text expected in the output, arguments
  local expected=$1 text=$2 status=0
  shift 2
  wine "$@" >out 2>&1 || status=$?
  [ "$status" = "$expected" ] && tr -d '\r' <out | grep -qF -- "$text" ||
    fail "$(basename "$1") ${*:2}: status $status, not $expected, or no \"$text\" in: $(tr -d '\r' <out | head -3)"
}
for v in "${VARIANTS[@]}"; do run 0 "variant $v, built for" "$(exe "$v")" --version; done
# The same processor, so the same reciprocal estimate as the Linux programs'.
run 0 "reciprocal estimate $ESTIMATE" "$(exe sse2)" --version
# The processor check of each program answers as the Linux program's does on this processor
# (under Wine the code runs on the processor itself, so the programs this processor lacks the
# sets of are refused there too, naming the same program to use instead).
for v in "${VARIANTS[@]}"; do
  linux=0 win=0
  "$(linux_program "$v")" --check-processor >/dev/null 2>linux.err || linux=$?
  wine "$(exe "$v")" --check-processor >/dev/null 2>win.err || win=$?
  [ "$win" = "$linux" ] || fail "facetlab-$v.exe --check-processor ended with $win, facetlab-$v with $linux"
  [ "$linux" = 0 ] || tr -d '\r' <win.err | grep -qF "$(sed 's/^facetlab-[a-z0-9]*: //' linux.err)" ||
    fail "facetlab-$v.exe's refusal differs from facetlab-$v's: $(tr -d '\r' <win.err)"
done
run 0 "variant sse2, built for" "$(exe sse2)" --headless model.3ds --version
run 0 "--headless MODEL" "$(exe sse2)" --help
run 0 "--bench MODEL" "$(exe sse2)" -h
# --png is offered as on Linux (written through the Windows Imaging Component; png.sh).
run 0 "--png FILE" "$(exe sse2)" --help
run 0 "flat, float depth" "$(exe avx)" --bench model.3ds --modes 0,9 --frames 2
run 0 "flat, float depth" "$(exe avx)" model.3ds --frames 2 --bench --modes 9
# The bench's threads sweep runs there too.
run 0 "threads sweep" "$(exe sse2)" --bench model.3ds --modes 3 --frames 2 --threads-sweep
run 2 "unknown option --nonsense" "$(exe sse2)" --nonsense
run 2 "Try '" "$(exe sse2)" --nonsense
run 2 "--mode: invalid value '+3'; allowed: a number from 0 to 9" "$(exe sse2)" --headless model.3ds --mode +3
run 2 "--frames given twice" "$(exe sse2)" --headless model.3ds --frames 1 --frames 2
run 2 "--frame-out: invalid value ''; allowed: a non-empty path" "$(exe sse2)" --headless model.3ds --frame-out ""
run 1 "--json missing-dir/x.json:" "$(exe sse2)" --bench model.3ds --json missing-dir/x.json
printf 'not a model\n' >notes.txt
run 2 "is not a 3DS file" "$(exe sse2)" --headless notes.txt
run 2 "cannot be opened" "$(exe sse2)" --headless missing.3ds
# An existing file is replaced (MoveFileEx) by the whole new frame, and nothing is left beside it.
mkdir out-dir
printf 'earlier' >out-dir/frame.bgra
wine "$(exe sse2)" --mode 3 --headless model.3ds --frame-out out-dir/frame.bgra || fail "--frame-out over a file ended with $?"
"$(linux_program sse2)" --headless model.3ds --mode 3 --frame-out linux.frame
cmp -s out-dir/frame.bgra linux.frame || fail "the replaced frame is not the Linux program's"
[ "$(ls -A out-dir)" = frame.bgra ] || fail "the replacement left: $(ls -A out-dir)"
# A word that begins with '/' is a path, never a Windows-style option: under Wine a Unix path
# (a drive-root path on Windows), as MODEL and as the value of an option.
wine "$(exe sse2)" --headless "$WORK/model.3ds" --mode 3 --frame-out "$WORK/rooted.frame" >out 2>&1 ||
  fail "a MODEL that begins with '/': $(tr -d '\r' <out | head -3)"
cmp -s rooted.frame linux.frame || fail "the frame of a MODEL that begins with '/' is not the Linux program's"
run 2 "--frame-out needs a value" "$(exe sse2)" --headless model.3ds --frame-out --trail
# No output replaces the model, nor are two outputs one file, under any form of its name (the
# files compared by volume and file index): the Win32 and device namespaces, another letter case,
# a symbolic link to the model.
run 1 "--frame-out model.3ds: is the model model.3ds" "$(exe sse2)" --headless model.3ds --frame-out model.3ds
run 1 "are one file" "$(exe sse2)" --headless model.3ds --frame-out s.bin --depth-out ./S.BIN
here='Z:'$(echo "$WORK" | tr / '\\')
ln -s model.3ds sym.3ds
for c in "model.3ds|\\\\?\\$here\\model.3ds" "model.3ds|\\\\.\\$here\\model.3ds" \
  "model.3ds|//?/$(echo "$here" | tr '\\' /)/model.3ds" "model.3ds|$here\\MODEL.3DS" "sym.3ds|model.3ds"; do
  IFS='|' read -r model output <<<"$c"
  run 1 "--frame-out $output: is the model $model" "$(exe sse2)" --headless "$model" --frame-out "$output"
  cmp -s model.3ds "$SAMPLE" || { fail "--frame-out $output replaced the model"; cp "$SAMPLE" model.3ds; }
done
for output in "\\\\?\\$here\\s.bin" "//?/$(echo "$here" | tr '\\' /)/s.bin" "\\\\.\\$here\\S.BIN"; do
  run 1 "--frame-out $output and --depth-out s.bin are one file" \
    "$(exe sse2)" --headless model.3ds --frame-out "$output" --depth-out s.bin
done
[ ! -e s.bin ] || fail "two outputs in one file wrote it"
cmp -s model.3ds "$SAMPLE" || fail "the model was changed"
# Past the file size limit (with SIGXFSZ ignored: a Windows program cannot ignore it itself, and
# Wine's process is ended by it otherwise) the write fails, with status 1, the earlier file as it
# was and no temporary file. Wine reports the limit as a write that stops short with no Windows
# error, so the reason given is an input/output error, not "File too large".
for c in "--frame-out|frame.bgra" "--dump-mesh|mesh.txt" "--dump-tables|."; do
  IFS='|' read -r option name <<<"$c"
  (cd out-dir && find . -type f -exec md5sum {} + | sort) >before
  status=0
  (trap '' XFSZ; ulimit -f 16; exec wine "$(exe sse2)" --headless model.3ds "$option" "out-dir/$name") >out 2>&1 ||
    status=$?
  [ "$status" = 1 ] || fail "$option past the size limit ended with $status: $(tr -d '\r' <out | head -3)"
  tr -d '\r' <out | grep -q "cannot write .*: Input/output error" || fail "$option past the size limit said: $(tr -d '\r' <out)"
  (cd out-dir && find . -type f -exec md5sum {} + | sort) >after
  cmp -s before after || fail "$option past the size limit changed a file"
  [ -z "$(find out-dir -name '*.tmp')" ] || fail "$option past the size limit left $(ls out-dir)"
done
wine "$(exe sse2)" --headless model.3ds --frame-out NUL || fail "--frame-out NUL ended with $?"
[ ! -e NUL ] || fail "--frame-out NUL wrote a file named NUL"
finish
