#!/usr/bin/env bash
# The game frame's resize borders under wine: X drags on the right border,
# the bottom-left corner and the client area of a frameless window whose
# WM_NCHITTEST answers with the game frame's table, through the system's
# size loop.
#   frame-test.sh FRAME_WINDOW_EXE
set -euo pipefail
exe="$1"
out="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
source "$(dirname "$0")/screen.sh"

# Presses at (x, y), moves by (dx, dy) in steps, releases.
drag() {
  xdotool mousemove "$1" "$2" mousedown 1
  sleep 0.2
  for step in 1 2 3 4 5; do
    xdotool mousemove $(($1 + $3 * step / 5)) $(($2 + $4 * step / 5))
    sleep 0.1
  done
  xdotool mouseup 1
}

wine "$exe" >"$out" 2>/dev/null &
pid=$!
wait_line '^shown' || fail "the window never showed"
wait_pixel 300 250 0,128,0 || fail "the window is not on screen: $(pixel 300 250)"

# The window is (100, 100)-(500, 400); borders are 8 pixels deep.
drag 497 250 50 0
wait_line '^sized 100 100 550 400$' || fail "the right border drag did not give (100, 100)-(550, 400)"
drag 102 397 -30 40
wait_line '^sized 70 100 550 440$' || fail "the bottom-left drag did not give (70, 100)-(550, 440)"
wait_pixel 75 435 0,128,0 || fail "the window does not show at its new corner: $(pixel 75 435)"
# Inside the borders a press is the client's: no size loop.
drag 300 250 40 40
sleep 0.5
[ "$(lines | grep -c '^sized')" = 2 ] || fail "a press inside the frame resized the window"
echo "1 passed, 0 failed"
