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

expect_status 0 "$p" --headless --help
grep -q -- '--headless MODEL' "$WORK/out" || fail "--help prints no usage"
expect_status 2 "$p" --headless "$SAMPLE" --bogus
grep -q usage "$WORK/err" || fail "unknown option prints no usage"
expect_status 2 "$p" --headless "$SAMPLE" --mode
expect_status 2 "$p" --headless "$SAMPLE" --mode 10
expect_status 2 "$p" --headless "$SAMPLE" --step x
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
finish
