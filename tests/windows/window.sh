#!/usr/bin/env bash
# The windowed Windows program under Wine in a virtual X server: the window "Lumenforge" with its
# 800 x 450 client area presents exactly the headless image, Space is answered with the next
# mode's image, Escape and the close box end the program with status 0, a refused model shows
# the message box and ends it with status 2, and the open-file dialog loads or cancels.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed (tools/install-deps installs it)"
  exit 0
fi
for tool in xdotool xwininfo import convert; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (tools/install-deps installs it)"; exit 1; }
done

xvfb=""
running=""
cleanup() {
  [ -n "$running" ] && kill "$running" 2>/dev/null
  # Every process of this prefix was started by this test (it runs alone).
  wineserver -k 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

# The prefix's desktop process must start with the display, not with a headless test's settings.
wineserver -w
source "$(dirname "$0")/../programs/x11.bash"
start_xvfb "$WORK" || { fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"; finish; }

# Starts a Windows program and waits for its window of that title; sets $running and $window.
start() {
  local title=$1
  shift
  wine "$@" >out 2>err &
  running=$!
  window=$(find_window "$title")
  [ -n "$window" ] || { fail "no window \"$title\" from $*: $(tr -d '\r' <err | head -3)"; finish; }
}
# Waits for the program to end with the expected status.
ended() {
  local expected=$1 what=$2 status=0
  for _ in $(seq 200); do kill -0 "$running" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$running" 2>/dev/null && { fail "$what: the program did not end"; finish; }
  wait "$running" || status=$?
  running=""
  [ "$status" = "$expected" ] || fail "$what: exit status $status, not $expected"
}
press() {
  timeout 5 xdotool windowfocus --sync "$window" || fail "cannot focus window $window"
  xdotool key "$@"
}
# The headless image of a state as raw RGB, the format of the screenshots.
headless() {
  local out=$1
  shift
  wine "$(exe sse2)" --headless model.3ds --frame-out frame.bgra "$@" || fail "headless $*"
  convert -size 800x450 -depth 8 bgra:frame.bgra -alpha off "rgb:$out"
}
# Waits until the window shows exactly the image in $1.
shows() {
  for _ in $(seq 100); do
    import -window "$window" -depth 8 rgb:shot.rgb 2>/dev/null && cmp -s shot.rgb "$1" && return 0
    sleep 0.1
  done
  return 1
}

# 1. The test build whose spin stays at step 0 presents the headless images of its states.
headless mode0.rgb --mode 0
headless mode1.rgb --mode 1
start Lumenforge "$BUILD/tests/facetlab-heldspin-sse2.exe" model.3ds
xwininfo -id "$window" | grep -q 'Width: 800$' && xwininfo -id "$window" | grep -q 'Height: 450$' ||
  fail "the client area is not 800 x 450: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr '\n' ' ')"
shows mode0.rgb || fail "mode 0 at step 0 differs from the headless image"
press space
shows mode1.rgb || fail "Space did not give the mode 1 image"
press Escape
ended 0 Escape

# 2. The program itself: Escape ends it with status 0, and so does the close box.
start Lumenforge "$(exe sse2)" model.3ds
press Escape
ended 0 "Escape in facetlab-sse2.exe"
start Lumenforge "$(exe sse2)" model.3ds
"$LINUX_BUILD/tests/facetlab-x11-close" "$window" || fail "cannot send the close request"
ended 0 "the close box"

# 3. A model that is not a 3DS file, named on the command line: the message box, then status 2.
printf 'not a model\n' >notes.txt
start Error "$(exe sse2)" notes.txt
press Return
ended 2 "a refused file"

# 4. Without a model, the open-file dialog: a name typed there is loaded; a cancel ends with 0.
start Open "$BUILD/tests/facetlab-heldspin-sse2.exe"
timeout 5 xdotool windowfocus --sync "$window" || fail "cannot focus the dialog"
xdotool type model.3ds
xdotool key Return
window=$(find_window Lumenforge)
shows mode0.rgb || fail "the model chosen in the dialog does not show"
press Escape
ended 0 "a model chosen in the dialog"
start Open "$(exe sse2)"
press Escape
ended 0 "a cancelled dialog"
finish
