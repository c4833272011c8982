# Helpers of the window tests in a virtual X server, sourced by window_e2e.sh and by the window
# test of the Windows programs.

# Starts Xvfb on a free display (it writes the number to descriptor 3) and exports DISPLAY;
# sets $xvfb. $1 is a scratch directory, which gets xvfb.log. Fails where Xvfb does not start.
start_xvfb() {
  # -noreset: the server would otherwise reset when its last client leaves, and refuse the next
  # program that connects during the reset.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$1/display" 2>"$1/xvfb.log" &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$1/display" ] && break; sleep 0.1; done
  [ -s "$1/display" ] || return 1
  export DISPLAY=":$(cat "$1/display")"
  unset WAYLAND_DISPLAY
}

# Id of the top-level window with that title once it is mapped; empty when none shows.
find_window() {
  local id
  for _ in $(seq 300); do
    id=$(xwininfo -root -tree | awk -v name="\"$1\":" '$2 == name { print $1; exit }')
    if [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return
    fi
    sleep 0.1
  done
}
