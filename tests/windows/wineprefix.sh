#!/usr/bin/env bash
# Makes (or updates) the Wine prefix the other Windows tests run in. The first start takes a while.
source "$(dirname "$0")/../programs/lib.bash"
source "$(dirname "$0")/wine.bash"
# Without a display, so that no start-up dialog can wait for an answer.
env -u DISPLAY -u WAYLAND_DISPLAY wineboot -i || fail "wineboot -i in $WINEPREFIX ended with $?"
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX"
finish
