#!/usr/bin/env bash
# The headless command line: usage errors and unreadable or foreign model files end with
# status 2 and one line on standard error naming the file and the reason.
source "$(dirname "$0")/lib.bash"
p=$(program sse2)
expect_status() {
  local want="$1"; shift
  set +e
  "$@" >"$WORK/out" 2>"$WORK/err"
  local got=$?
  set -e
  [ "$got" = "$want" ] || fail "'$*' exited with $got, expected $want"
}
one_line_naming() {
  local file="$1" why="$2"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$why: expected one line on stderr, got: $(cat "$WORK/err")"
  grep -qF "$file" "$WORK/err" || fail "$why: stderr does not name $file"
}

# The model writer: its usage on standard output when asked for, on standard error after a usage
# error.
for help in -h --help; do
  expect_status 0 "$BUILD/facetlab-make3ds" "$help"
  grep -q "^usage: .*facetlab-make3ds torusknot OUT" "$WORK/out" && [ ! -s "$WORK/err" ] ||
    fail "facetlab-make3ds $help: stdout $(cat "$WORK/out"), stderr $(cat "$WORK/err")"
done
expect_status 2 "$BUILD/facetlab-make3ds" sphere 2 "$WORK/s.3ds"
grep -q "^usage: " "$WORK/err" || fail "facetlab-make3ds sphere 2 printed no usage on stderr"

expect_status 0 "$p" --headless --help
grep -q -- '--headless MODEL' "$WORK/out" || fail "--help prints no usage"
expect_status 2 "$p" --headless "$SAMPLE" --bogus
grep -qx "$p: unknown option --bogus" "$WORK/err" || fail "unknown option: $(cat "$WORK/err")"
grep -qx "Try '$p --help' for more information." "$WORK/err" || fail "unknown option points to no --help"
expect_status 2 "$p" --headless "$SAMPLE" --mode
expect_status 2 "$p" --headless "$SAMPLE" --mode "${#MODES[@]}" # one past the last mode
expect_status 2 "$p" --headless "$SAMPLE" --step x
# A technique by a name the list lacks, in every use: "all" is the bench's alone.
expect_status 2 "$p" --headless "$SAMPLE" --technique all
listed=$(printf '%s, ' "${TECHNIQUES[@]:0:${#TECHNIQUES[@]}-1}")
grep -qx "$p: --technique: invalid value 'all'; allowed: ${listed%, } or ${TECHNIQUES[-1]}" "$WORK/err" ||
  fail "--headless --technique all said: $(head -1 "$WORK/err")"
expect_status 2 "$p" --technique fast "$SAMPLE"
expect_status 2 "$p" --bench "$SAMPLE" --technique ''
expect_status 2 "$p" --headless

expect_status 2 "$p" --headless "$WORK/missing.3ds"
one_line_naming "$WORK/missing.3ds" "missing file"
printf 'hello' >"$WORK/text.3ds"
expect_status 2 "$p" --headless "$WORK/text.3ds"
one_line_naming "$WORK/text.3ds" "text file"
: >"$WORK/empty.3ds"
expect_status 2 "$p" --headless "$WORK/empty.3ds"
one_line_naming "$WORK/empty.3ds" "empty file"
printf 'M' >"$WORK/one.3ds"
expect_status 2 "$p" --headless "$WORK/one.3ds"
# A file of exactly the two id bytes is accepted by the loader; the reader finds no mesh.
printf 'MM' >"$WORK/two.3ds"
expect_status 0 "$p" --headless "$WORK/two.3ds" --png "$WORK/two.png"
[ -s "$WORK/two.png" ] || fail "no PNG written for the two-byte model"

expect_status 0 "$p" --headless "$SAMPLE" --frame-out "$WORK/f.bin" --depth-out "$WORK/d.bin" --png "$WORK/f.png"
[ "$(stat -c %s "$WORK/f.bin")" = 1440000 ] || fail "frame image is not 1440000 bytes"
[ "$(stat -c %s "$WORK/d.bin")" = 1440000 ] || fail "depth image is not 1440000 bytes"
head -c 8 "$WORK/f.png" | od -An -tx1 | grep -q '89 50 4e 47' || fail "--png wrote no PNG"
expect_status 1 "$p" --headless "$SAMPLE" --png "$WORK/no/such/dir/f.png"

# --help, -h and --version anywhere, whatever else the line holds.
for args in "-h" "--help" "--headless $SAMPLE --help" "--mode 99 -h" "--bench --bogus --help"; do
  # shellcheck disable=SC2086
  expect_status 0 "$p" $args
  grep -q -- "--bench MODEL" "$WORK/out" || fail "'$args' printed no usage of --bench"
  [ ! -s "$WORK/err" ] || fail "'$args' wrote to stderr: $(cat "$WORK/err")"
done
for args in "--version" "--headless $SAMPLE --version" "$SAMPLE --frames x --version"; do
  # shellcheck disable=SC2086
  expect_status 0 "$p" $args
  grep -qx "variant sse2, built for SSE, SSE2" "$WORK/out" || fail "'$args' printed no version"
done
# Every program names the one reciprocal estimate of this processor.
for v in "${RUNNABLE[@]}"; do
  expect_status 0 "$(program "$v")" --version
  grep -qx "reciprocal estimate $ESTIMATE" "$WORK/out" || fail "facetlab-$v --version: $(tail -1 "$WORK/out"), not $ESTIMATE"
done
[[ "$ESTIMATE" =~ ^[0-9a-f]{16}$ ]] || fail "--version names no fingerprint of the estimate: $ESTIMATE"

# Options in any order around the model draw the same frame.
orders=("--headless $SAMPLE --mode 3 --step 7" "--mode 3 --headless $SAMPLE --step 7"
  "--step=7 $SAMPLE --mode=3 --headless" "--mode 3 --step 7 --headless -- $SAMPLE")
for i in "${!orders[@]}"; do
  # shellcheck disable=SC2086
  expect_status 0 "$p" --frame-out "$WORK/order$i.bin" ${orders[$i]}
  cmp -s "$WORK/order0.bin" "$WORK/order$i.bin" || fail "'${orders[$i]}' drew another frame"
done
expect_status 0 "$p" "$SAMPLE" --bench --frames 2 --modes 3
grep -q '^   3  bump environment' "$WORK/out" || fail "the bench after its model measured no mode 3"

# One number grammar: plain decimal digits within the option's range; one line naming the
# option, the value and the range, then one pointing to --help.
last=$((${#MODES[@]} - 1)) # the last mode of the list: 9 in the default build
numbers=(
  "--mode| 3|0 to $last" "--mode|+3|0 to $last" "--mode|03|0 to $last" "--mode|-1|0 to $last" "--mode|${#MODES[@]}|0 to $last"
  "--step|256|0 to 255" "--step|3 |0 to 255" "--frames|1e3|0 to 1000000" "--frames|1000001|0 to 1000000"
  "--zoom-in|1000001|0 to 1000000" "--zoom-out|1000001|0 to 1000000" "--zoom-out|0x10|0 to 1000000"
  "--lights|4294967296|0 to 4294967295"
)
for c in "${numbers[@]}"; do
  IFS='|' read -r option value range <<<"$c"
  expect_status 2 "$p" --headless "$SAMPLE" "$option" "$value"
  [ "$(wc -l <"$WORK/err")" = 2 ] || fail "$option '$value': expected two lines, got: $(cat "$WORK/err")"
  grep -qxF "$p: $option: invalid value '$value'; allowed: a number from $range in plain decimal digits" \
    "$WORK/err" || fail "$option '$value' said: $(head -1 "$WORK/err")"
done
for c in "--bench|--frames|0|1 to 65536" "--bench|--frames|65537|1 to 65536" "--bench|--zoom-in|+1|0 to 1000000"; do
  IFS='|' read -r use option value range <<<"$c"
  expect_status 2 "$p" "$use" "$SAMPLE" "$option" "$value"
  grep -qxF "$p: $option: invalid value '$value'; allowed: a number from $range in plain decimal digits" \
    "$WORK/err" || fail "$use $option '$value' said: $(head -1 "$WORK/err")"
done
expect_status 0 "$p" --headless "$SAMPLE" --frames 0 --zoom-in 0 --zoom-out 1000000 --lights 4294967295 --mode 9

# A repeated option is refused, not silently taken at its last value.
for option in "--mode 1" "--frames 1" "--png $WORK/r.png" "--lights 5"; do
  # shellcheck disable=SC2086
  expect_status 2 "$p" --headless "$SAMPLE" $option $option
  grep -qx "$p: ${option%% *} given twice" "$WORK/err" || fail "'$option' twice said: $(head -1 "$WORK/err")"
done
# So are a repeated --json of --list-modes and a mode given twice in --modes (measured once).
for c in "--list-modes --json --json|--json given twice" "--json --list-modes --list-modes|--list-modes given twice" \
  "--bench $SAMPLE --modes 1,1|--modes: invalid value '1,1'; mode 1 given twice" \
  "--bench $SAMPLE --modes 0,3,0|--modes: invalid value '0,3,0'; mode 0 given twice"; do
  IFS='|' read -r args message <<<"$c"
  # shellcheck disable=SC2086
  expect_status 2 "$p" $args
  grep -qxF "$p: $message" "$WORK/err" || fail "'$args' said: $(head -1 "$WORK/err")"
done

# A usage error shows what was given as the shell reads it back: no escape sequence reaches the
# terminal.
for c in "x"$'\033'"[2J.3ds|more than one model given: 'x'\$'\\033''[2J.3ds'" \
  "--mode|e"$'\033'"[31m|--mode: invalid value 'e'\$'\\033''[31m'" \
  "--bogus"$'\033'"[31m|unknown option '--bogus'\$'\\033''[31m'"; do
  IFS='|' read -r -a words <<<"$c"
  message=${words[-1]}
  unset 'words[-1]'
  expect_status 2 "$p" --headless "$SAMPLE" "${words[@]}"
  ! grep -q $'\033' "$WORK/err" || fail "'${words[*]}' echoed an escape sequence: $(od -c "$WORK/err" | head -2)"
  grep -qF -- "$message" "$WORK/err" || fail "'${words[*]}' said: $(head -1 "$WORK/err")"
done
expect_status 2 "$p" --bench "$SAMPLE" --modes "1,e"$'\033'"[31m"
grep -qF -- "--modes: invalid value '1,e'\$'\\033''[31m'" "$WORK/err" || fail "--modes with an escape said: $(od -c "$WORK/err" | head -3)"

# An empty path is a usage error: --dump-tables "" wrote the tables into the root directory.
root_tables=$([ -e /shademap.bin ] && echo yes || echo no)
for option in --dump-tables --dump-mesh --frame-out --depth-out --png; do
  expect_status 2 "$p" --headless "$SAMPLE" "$option" ""
  grep -qxF "$p: $option: invalid value ''; allowed: a non-empty path" "$WORK/err" ||
    fail "empty $option said: $(head -1 "$WORK/err")"
done
[ "$root_tables" = yes ] || [ ! -e /shademap.bin ] || fail "--dump-tables '' wrote /shademap.bin"

# Every output's place is checked before the work: a million frames are never drawn.
for option in --dump-mesh --frame-out --depth-out --png; do
  expect_status 1 "$p" --headless "$SAMPLE" --frames 1000000 "$option" "$WORK/missing-dir/x"
  grep -qxF "$p: $option $WORK/missing-dir/x: No such file or directory" "$WORK/err" ||
    fail "missing directory of $option said: $(cat "$WORK/err")"
done
expect_status 1 "$p" --headless "$SAMPLE" --frames 1000000 --dump-tables "$WORK/missing-dir"
grep -qxF "$p: --dump-tables $WORK/missing-dir: No such file or directory" "$WORK/err" ||
  fail "missing --dump-tables directory said: $(cat "$WORK/err")"
expect_status 1 "$p" --headless "$SAMPLE" --frames 1000000 --frame-out "$WORK"
grep -qxF "$p: --frame-out $WORK: Is a directory" "$WORK/err" || fail "--frame-out DIR said: $(cat "$WORK/err")"

# A write that fails part-way (the file size limit) leaves the earlier file byte for byte and no
# temporary file beside it.
mkdir "$WORK/keep"
for c in "--frame-out|f.bin" "--depth-out|d.bin" "--png|f.png" "--dump-mesh|mesh.txt" "--dump-tables|."; do
  IFS='|' read -r option name <<<"$c"
  expect_status 0 "$p" --headless "$SAMPLE" --mode 1 "$option" "$WORK/keep/$name"
  (cd "$WORK/keep" && find . -type f -exec md5sum {} + | sort) >"$WORK/before"
  set +e
  (trap '' XFSZ; ulimit -f 16; exec "$p" --headless "$SAMPLE" --mode 3 --step 9 "$option" "$WORK/keep/$name") \
    >"$WORK/out" 2>"$WORK/err"
  got=$?
  set -e
  [ "$got" = 1 ] || fail "$option past the size limit exited with $got"
  grep -q "File too large" "$WORK/err" || fail "$option past the size limit said: $(cat "$WORK/err")"
  (cd "$WORK/keep" && find . -type f -exec md5sum {} + | sort) >"$WORK/after"
  cmp -s "$WORK/before" "$WORK/after" || fail "$option past the size limit changed $(diff "$WORK/before" "$WORK/after")"
  [ -z "$(find "$WORK/keep" -name '.*' -type f)" ] || fail "$option left $(find "$WORK/keep" -name '.*' -type f)"
done
# Devices and pipes are written directly.
expect_status 0 "$p" --headless "$SAMPLE" --frame-out /dev/null --png /dev/null --dump-mesh /dev/null
[ "$("$p" --headless "$SAMPLE" --frame-out /dev/stdout | wc -c)" = 1440000 ] || fail "--frame-out /dev/stdout to a pipe"
mkfifo "$WORK/fifo"
cat "$WORK/fifo" >"$WORK/from-fifo" &
expect_status 0 "$p" --headless "$SAMPLE" --depth-out "$WORK/fifo"
wait
[ "$(stat -c %s "$WORK/from-fifo")" = 1440000 ] || fail "--depth-out to a FIFO"
finish
