#!/usr/bin/env bash
# The window program in a virtual X server: window size, presented pixels against the headless
# image of the same state, keys, the ways out and their exit statuses, the message box, the dialog.
# Usage: window_e2e.sh BUILD_DIR SAMPLE_MODEL
set -euo pipefail
build=$(cd "$1" && pwd)
model=$2
src=$(cd "$(dirname "$0")/../.." && pwd)

if ! command -v Xvfb >/dev/null; then
    echo "SKIP: Xvfb is not installed (tools/install-deps installs it)"
    exit 0
fi
for tool in xdotool xwininfo import convert cmp; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install-deps installs it)"; exit 1; }
done

tmp=$(mktemp -d)
xvfb=""
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# A display of its own.
source "$src/tests/programs/x11.bash"
start_xvfb "$tmp" || fail "Xvfb did not start: $(cat "$tmp/xvfb.log")"
export SDL_VIDEODRIVER=x11

# Runs a program in the background and waits for its window of that title; sets $program and $window.
start() {
    local name=$1
    shift
    "$@" >"$tmp/out" 2>"$tmp/err" &
    program=$!
    window=$(find_window "$name")
    [ -n "$window" ] || fail "no window \"$name\" from $*: $(cat "$tmp/err")"
}

# Waits for the program to end and checks its exit status.
finish() {
    local expected=$1 what=$2 status=0
    for _ in $(seq 200); do kill -0 "$program" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$program" 2>/dev/null && fail "$what: the program did not end"
    wait "$program" || status=$?
    program=""
    [ "$status" = "$expected" ] || fail "$what: exit status $status, not $expected: $(cat "$tmp/err")"
}

press() {
    timeout 5 xdotool windowfocus --sync "$window" || fail "cannot focus window $window"
    xdotool key "$@"
}

shot() { import -window "$window" -depth 8 "rgb:$1" || fail "no screenshot of window $window"; }

# The headless image of a state, as raw 8-bit RGB like the screenshots.
headless() {
    local out=$1
    shift
    "$build/facetlab-sse2" --headless "$model" --png "$tmp/headless.png" "$@" || fail "headless $*"
    convert "$tmp/headless.png" -depth 8 "rgb:$out"
}

# Waits until the window shows exactly the image in $1 (or, with "not", anything else).
shows() {
    local negate="" expected
    if [ "$1" = not ]; then negate=1; shift; fi
    expected=$1
    for _ in $(seq 100); do
        shot "$tmp/shot.rgb"
        if cmp -s "$tmp/shot.rgb" "$expected"; then [ -z "$negate" ] && return 0
        else [ -n "$negate" ] && return 0; fi
        sleep 0.1
    done
    return 1
}

has_colour() { [ "$(tr -d '\000' <"$1" | head -c 1 | wc -c)" -gt 0 ]; }

# 1. The test build whose spin stays at step 0: what it presents is the headless image.
headless "$tmp/mode0.rgb" --mode 0
headless "$tmp/mode1.rgb" --mode 1
headless "$tmp/mode1zoom.rgb" --mode 1 --zoom-in 1
start Lumenforge "$build/tests/facetlab-heldspin-sse2" "$model"
geometry=$(xwininfo -id "$window")
grep -q 'Width: 800$' <<<"$geometry" && grep -q 'Height: 450$' <<<"$geometry" ||
    fail "client area is not 800 x 450: $geometry"
shows "$tmp/mode0.rgb" || fail "mode 0 at step 0 differs from the headless image"
has_colour "$tmp/mode0.rgb" || fail "the headless image of the model is black: nothing drawn to compare"
has_colour "$tmp/shot.rgb" || fail "the model does not show"
press space
shows "$tmp/mode1.rgb" || fail "Space did not give the mode 1 image"
cmp -s "$tmp/mode0.rgb" "$tmp/mode1.rgb" && fail "modes 0 and 1 draw the same image"
press KP_Add
shows "$tmp/mode1zoom.rgb" || fail "keypad plus did not give the zoomed image"
press F1
if has_colour "$tmp/mode1zoom.rgb"; then
    shows not "$tmp/mode1zoom.rgb" || fail "F1 left no trail"
fi
press F1
shows "$tmp/mode1zoom.rgb" || fail "F1 twice did not restore the black background"
# T: the next technique, which draws the same image; the frame-rate line names it.
press t
for _ in $(seq 100); do grep -q ', scanline, ' "$tmp/out" && break; sleep 0.05; done
shows "$tmp/mode1zoom.rgb" || fail "the blocks technique (T) does not show the scanline image"
press Escape
finish 0 Escape
# Its frame rate, one line when it ends (and every five seconds before, and at every change).
grep -Eq '^facetlab-sse2: mode 1 Gouraud, scanline, trail off: [0-9]+ frames in [0-9.]+ seconds = [0-9.]+ FPS, drawFrame median [0-9.]+ ms$' "$tmp/out" ||
    fail "no frame-rate line when T changed the technique: $(cat "$tmp/out")"
tail -1 "$tmp/out" | grep -Eq '^facetlab-sse2: mode 1 Gouraud, blocks, trail off: [0-9]+ frames in [0-9.]+ seconds = [0-9.]+ FPS, drawFrame median [0-9.]+ ms$' ||
    fail "no frame-rate line of the blocks technique at the end: $(cat "$tmp/out")"

# The line every five seconds, while the program runs; the technique named on the command line.
start Lumenforge "$build/facetlab-sse2" --technique blocks "$model"
for _ in $(seq 160); do grep -q ' FPS, ' "$tmp/out" && break; sleep 0.05; done
grep -Eq '^facetlab-sse2: mode 0 flat, blocks, trail off: [0-9]+ frames in 5\.[0-9] seconds = ' "$tmp/out" ||
    fail "no frame-rate line after five seconds: $(cat "$tmp/out")"
press Escape
finish 0 "Escape after the frame-rate line"

# 2. The shipped program: the close box and Alt+F4 end it with status 0.
start Lumenforge env FACETLAB_BUILD="$build" "$src/tools/facetlab" "$model"
"$build/tests/facetlab-x11-close" "$window" || fail "cannot send the close request"
finish 0 "the close box"
start Lumenforge env FACETLAB_BUILD="$build" "$src/tools/facetlab" "$model"
press alt+F4
finish 0 Alt+F4

# 3. A file that is not a 3DS file, named on the command line: the reason on standard error and
# in the message box, then status 2.
printf 'not a model\n' >"$tmp/notes.txt"
start Error "$build/facetlab-sse2" "$tmp/notes.txt"
[ -n "$(find_window Lumenforge)" ] || fail "no main window behind the message box"
press Return
finish 2 "a refused file"
grep -qF "$tmp/notes.txt: is not a 3DS file" "$tmp/err" || fail "a refused file: no reason on stderr: $(cat "$tmp/err")"

# 4. The dialog, played by a stand-in zenity on PATH: an answer is loaded, a cancel ends with 0.
mkdir "$tmp/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "%s"\n' "$model" >"$tmp/bin/zenity"
chmod +x "$tmp/bin/zenity"
start Lumenforge env PATH="$tmp/bin:$PATH" "$build/facetlab-sse2"
press Escape
finish 0 "a model chosen in the dialog"
printf '#!/bin/sh\nexit 1\n' >"$tmp/bin/zenity"
status=0
env PATH="$tmp/bin:$PATH" timeout 20 "$build/facetlab-sse2" 2>"$tmp/err" || status=$?
[ "$status" = 0 ] || fail "a cancelled dialog ended with status $status: $(cat "$tmp/err")"

# 5. No display at all: one line on standard error, status 1.
status=0
env -u DISPLAY "$build/facetlab-sse2" "$model" 2>"$tmp/err" || status=$?
[ "$status" = 1 ] && grep -q 'no display' "$tmp/err" || fail "without a display: status $status, $(cat "$tmp/err")"

echo "PASS: window program end to end"
