#!/usr/bin/env bash
# Model files the headless and bench programs refuse: one line on standard error naming the file
# and the reason, the system's own where it gives one, and status 2. A large file is judged by
# its first bytes or its size, never read whole. A file cut short is drawn, with a note.
source "$(dirname "$0")/lib.bash"
p=$(program sse2)

# Runs the program on a model in both modes of use; $1 is the reason expected on standard error.
refused() {
  local why="$1" model="$2"
  shift 2
  local mode status
  for mode in --headless --bench; do
    status=0
    "$@" "$p" "$mode" "$model" >"$WORK/out" 2>"$WORK/err" || status=$?
    [ "$status" = 2 ] || fail "$mode $model: status $status, not 2: $(cat "$WORK/err")"
    [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$mode $model: not one line on stderr: $(cat "$WORK/err")"
    grep -qF -- "$model: $why" "$WORK/err" || fail "$mode $model: stderr does not say '$why': $(cat "$WORK/err")"
  done
}

refused "cannot be opened: No such file or directory" "$WORK/none.3ds"
mkdir "$WORK/models.3ds"
refused "cannot be opened: Is a directory" "$WORK/models.3ds"
ln -s loop.3ds "$WORK/loop.3ds"
refused "cannot be opened: Too many levels of symbolic links" "$WORK/loop.3ds"
printf 'MM' >"$WORK/locked.3ds"
chmod 000 "$WORK/locked.3ds"
if [ "$(id -u)" != 0 ]; then
  refused "cannot be opened: Permission denied" "$WORK/locked.3ds"
elif command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups "$p" --version >/dev/null 2>&1; then
  chmod 711 "$WORK"
  refused "cannot be opened: Permission denied" "$WORK/locked.3ds" setpriv --reuid=65534 --regid=65534 --clear-groups
  chmod 700 "$WORK"
else
  echo "NOTE: running as root, and no other user can run $p: the permission case is left out"
fi

# Sparse files: 3 GiB that is not a 3DS file, under a 512 MiB address-space limit a read of the
# whole file cannot get; 5 GiB whose first bytes are the main chunk id, more than a 32-bit
# chunk length can describe.
truncate -s 3G "$WORK/large.bin"
refused "is not a 3DS file" "$WORK/large.bin" bash -c 'ulimit -v 524288 && exec "$@"' limited
if [ -x /usr/bin/time ]; then
  /usr/bin/time -f '%M' -o "$WORK/rss" "$p" --headless "$WORK/large.bin" 2>/dev/null || true
  rss=$(tail -n 1 "$WORK/rss")
  [ "$rss" -lt 65536 ] || fail "3 GiB non-3DS file: resident memory $rss KB"
fi
printf 'MM' >"$WORK/huge.3ds"
truncate -s 5G "$WORK/huge.3ds"
refused "is larger than a 3DS file can be" "$WORK/huge.3ds"

# A FIFO is refused at once (opening it waits for no writer), and so is a pipe as /dev/stdin,
# by what it is, not by its bytes.
mkfifo "$WORK/fifo.3ds"
refused "is a pipe or FIFO, not a regular file" "$WORK/fifo.3ds" timeout 10
status=0
timeout 10 "$p" --headless /dev/stdin <"$SAMPLE" >/dev/null 2>&1 || status=$?
[ "$status" = 0 ] || fail "--headless /dev/stdin from a file ended with $status"
for mode in --headless --bench; do
  status=0
  cat "$SAMPLE" | timeout 10 "$p" "$mode" /dev/stdin >/dev/null 2>"$WORK/err" || status=$?
  [ "$status" = 2 ] || fail "$mode /dev/stdin from a pipe ended with $status"
  grep -qF "/dev/stdin: is a pipe or FIFO, not a regular file" "$WORK/err" ||
    fail "$mode /dev/stdin from a pipe said: $(cat "$WORK/err")"
done

# Control characters of a name never reach the terminal: the name is quoted as the shell reads it.
evil="$WORK/e"$'\033'"[31mvil"$'\n'".3ds"
for mode in --headless --bench; do
  status=0
  "$p" "$mode" "$evil" >/dev/null 2>"$WORK/err" || status=$?
  [ "$status" = 2 ] || fail "$mode with an escape in the name ended with $status"
  ! grep -q $'\033' "$WORK/err" || fail "$mode echoed an escape sequence: $(od -c "$WORK/err" | head -3)"
  grep -qF "/e'\$'\\033''[31mvil'\$'\\012''.3ds': cannot be opened" "$WORK/err" ||
    fail "$mode did not quote the name: $(cat "$WORK/err")"
done

# A file cut short is not refused: it is drawn as far as it goes, with status 0 and a note naming
# the chunk it ended in and what was read; a whole file gets no note.
size=$(stat -c %s "$SAMPLE")
head -c $((size / 2)) "$SAMPLE" >"$WORK/half.3ds"
for mode in --headless --bench; do
  args=()
  [ "$mode" = --bench ] && args=(--frames 1 --modes 0 --quiet)
  status=0
  "$p" "$mode" "$WORK/half.3ds" "${args[@]}" >/dev/null 2>"$WORK/err" || status=$?
  [ "$status" = 0 ] || fail "$mode of a cut file ended with $status: $(cat "$WORK/err")"
  grep -qx "[^ ]*: note: $WORK/half.3ds: the file ends inside a face list (chunk 0x4120) at byte $((size / 2)) of the $size its main chunk claims; [0-9]* faces and [0-9]* vertices were read" \
    "$WORK/err" || fail "$mode of a cut file: $(cat "$WORK/err")"
  "$p" "$mode" "$SAMPLE" "${args[@]}" >/dev/null 2>"$WORK/err" || fail "$mode of the whole sample failed"
  [ ! -s "$WORK/err" ] || fail "$mode of the whole sample said: $(cat "$WORK/err")"
done

finish
