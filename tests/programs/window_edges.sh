#!/usr/bin/env bash
# The window program where it cannot show a window or ask for a model: no display behind DISPLAY
# or WAYLAND_DISPLAY, and a file chooser that fails. Each ends with status 1 and says why on
# standard error; a cancelled chooser still ends with 0.
source "$(dirname "$0")/lib.bash"
p=$(program sse2)
src=$(cd "$(dirname "$0")/../.." && pwd)

# A display number with neither a socket nor a lock file: no server can be behind it.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done
mkdir "$WORK/runtime"
chmod 700 "$WORK/runtime"

# Runs the program in a session of its own with the environment given (SDL_VIDEODRIVER unset)
# and checks that it ends with status 1 within $limit s (2 unless set), naming $1 on standard
# error, and leaves no process of its session behind.
no_display() {
  local named="$1" status=0
  shift
  setsid -w env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY "$@" timeout -s KILL "${limit:-2}" "$p" \
    "$SAMPLE" >"$WORK/out" 2>"$WORK/err" &
  local session=$!
  wait "$session" || status=$?
  [ "$status" = 1 ] ||
    fail "$*: status $status, not 1 (137: still running after ${limit:-2} s): $(cat "$WORK/err")"
  grep -qF -- "$named" "$WORK/err" || fail "$*: stderr does not name $named: $(cat "$WORK/err")"
  grep -q 'no display' "$WORK/err" || fail "$*: stderr does not say that there is no display: $(cat "$WORK/err")"
  [ "$(wc -l <"$WORK/err")" = 1 ] || fail "$*: not one line on stderr: $(cat "$WORK/err")"
  if pgrep -s "$session" >/dev/null; then
    fail "$*: processes left behind: $(pgrep -a -s "$session")"
    pkill -KILL -s "$session" || true
  fi
}

no_display "DISPLAY=:$free" DISPLAY=":$free"
no_display "DISPLAY=bogus" DISPLAY=bogus
no_display "WAYLAND_DISPLAY=dead-socket" WAYLAND_DISPLAY=dead-socket XDG_RUNTIME_DIR="$WORK/runtime"
no_display "DISPLAY=:$free, WAYLAND_DISPLAY=dead-socket" DISPLAY=":$free" WAYLAND_DISPLAY=dead-socket \
  XDG_RUNTIME_DIR="$WORK/runtime"
# A driver the user chose is the one tried.
no_display "SDL_VIDEODRIVER=x11, DISPLAY=:$free" SDL_VIDEODRIVER=x11 DISPLAY=":$free"

# A compositor socket that takes the connection and never answers: the program gives up after
# its 5 s wait for the display, with the same status.
if command -v python3 >/dev/null; then
  python3 -c '
import socket, sys
listener = socket.socket(socket.AF_UNIX)
listener.bind(sys.argv[1])
listener.listen(8)
print(flush=True)
taken = []
while True:
    taken.append(listener.accept()[0])
' "$WORK/runtime/silent-0" >"$WORK/listening" &
  silent=$!
  for _ in $(seq 100); do [ -s "$WORK/listening" ] && break; sleep 0.05; done
  limit=15 no_display "WAYLAND_DISPLAY=silent-0" WAYLAND_DISPLAY=silent-0 XDG_RUNTIME_DIR="$WORK/runtime"
  grep -q 'no answer within' "$WORK/err" || fail "a silent compositor: $(cat "$WORK/err")"
  kill "$silent"
  wait "$silent" 2>/dev/null || true
else
  echo "NOTE: python3 is not installed: the silent compositor case is left out"
fi

# The chooser needs a display of its own; it is played by a stand-in zenity on PATH.
if ! command -v Xvfb >/dev/null; then
  echo "NOTE: Xvfb is not installed (tools/install-deps installs it): the chooser cases are left out"
  finish
  exit 0
fi
xvfb=""
# The server is waited for, so that the next test's server cannot meet this one's sockets.
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb"; rm -rf "$WORK"' EXIT
source "$src/tests/programs/x11.bash"
start_xvfb "$WORK" || { fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"; finish; }
mkdir "$WORK/bin"

# $1: the stand-in's exit status, $2: what it prints on standard error, $3: the program's status.
chooser() {
  local exit="$1" warning="$2" expected="$3" status=0
  printf '#!/bin/sh\nprintf "%%s\\n" "%s" >&2\nexit %s\n' "$warning" "$exit" >"$WORK/bin/zenity"
  chmod +x "$WORK/bin/zenity"
  env PATH="$WORK/bin:$PATH" SDL_VIDEODRIVER=x11 timeout -s KILL 20 "$p" >"$WORK/out" 2>"$WORK/err" || status=$?
  [ "$status" = "$expected" ] ||
    fail "a chooser that exits with $exit: status $status, not $expected: $(cat "$WORK/err")"
}

warning="(zenity:4242): Gtk-WARNING **: 10:00:00.000: cannot open display: :0"
chooser 255 "$warning" 1
grep -qF -- "$warning" "$WORK/err" || fail "the chooser's own warning is not passed on: $(cat "$WORK/err")"
grep -q 'the file chooser zenity failed (exit status 255)' "$WORK/err" ||
  fail "a failed chooser is not named: $(cat "$WORK/err")"
# zenity's status is its cancel status when GTK cannot open the display: its warning tells.
chooser 1 "$warning" 1
grep -q 'the file chooser zenity failed (exit status 1)' "$WORK/err" ||
  fail "a chooser with no display is taken for a cancel: $(cat "$WORK/err")"
chooser 1 "Gtk-Message: 10:00:00.000: GtkDialog mapped without a transient parent." 0
[ ! -s "$WORK/err" ] || fail "a cancelled chooser says something: $(cat "$WORK/err")"

# The real zenity, sent to a display where no server is.
real=$(PATH="$(getconf PATH):$PATH" command -v zenity || true)
if [ -n "$real" ]; then
  printf '#!/bin/sh
DISPLAY=:%s exec %s "$@"
' "$free" "$real" >"$WORK/bin/zenity"
  chmod +x "$WORK/bin/zenity"
  status=0
  env PATH="$WORK/bin:$PATH" SDL_VIDEODRIVER=x11 timeout -s KILL 20 "$p" >"$WORK/out" 2>"$WORK/err" || status=$?
  [ "$status" = 1 ] && grep -q 'cannot open display' "$WORK/err" ||
    fail "zenity without a display: status $status, not 1: $(cat "$WORK/err")"
else
  echo "NOTE: zenity is not installed: the real chooser case is left out"
fi

finish
