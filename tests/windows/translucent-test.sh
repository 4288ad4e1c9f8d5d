#!/usr/bin/env bash
# The translucent dialog and its colour-keyed control layer under wine, read
# back from the X screen over a blue window: the picture's opaque,
# half-alpha and alpha-0 pixels, the layer keyed out around its skin button,
# the button's normal, hover and pressed pictures and its click, a drag by
# the picture that the layer follows, and an X click through an alpha-0
# pixel to the window beneath.
#   translucent-test.sh TRANSLUCENT_WINDOW_EXE
set -euo pipefail
exe="$1"
out="$(mktemp)"
trap 'kill "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
source "$(dirname "$0")/screen.sh"

wine "$exe" >"$out" 2>/dev/null &
pid=$!
wait_line '^shown' || fail "the dialog never showed"

# The picture at (140, 140) over the blue window at (100, 100).
wait_pixel 150 150 255,0,0 || fail "opaque pixel is $(pixel 150 150), not red"
IFS=, read -r r g b <<<"$(pixel 240 150)"
near "$r" 128 && near "$g" 0 && near "$b" 127 || fail "half-alpha red over blue is $r,$g,$b, not about 128,0,127"
[ "$(pixel 340 150)" = "0,0,255" ] || fail "alpha-0 pixel is $(pixel 340 150), not the blue beneath"
# The layer's key colour shows the picture; its button shows its own picture.
[ "$(pixel 150 230)" = "255,0,0" ] || fail "keyed-out layer pixel is $(pixel 150 230), not the red picture"
wait_pixel 180 215 255,255,0 || fail "button is $(pixel 180 215), not its yellow normal picture"

xdotool mousemove 180 215
wait_pixel 180 215 0,255,255 || fail "hovered button is $(pixel 180 215), not cyan"
xdotool mousedown 1
wait_pixel 180 215 255,0,255 || fail "pressed button is $(pixel 180 215), not magenta"
xdotool mouseup 1
wait_line '^command 1001$' || fail "the button's click never reached the layer"

# Drag by an opaque picture pixel: the picture and its layer move by (100, 40).
xdotool mousemove 150 150 mousedown 1
sleep 0.2
for step in 1 2 3 4 5; do
  xdotool mousemove $((150 + step * 20)) $((150 + step * 8))
  sleep 0.1
done
xdotool mouseup 1
wait_line '^moved 240 180$' || fail "the picture did not move to (240, 180)"
wait_pixel 250 190 255,0,0 || fail "moved picture shows $(pixel 250 190), not red"
wait_pixel 280 255 255,255,0 || fail "the layer did not follow: button place shows $(pixel 280 255)"
[ "$(pixel 150 150)" = "0,0,255" ] || fail "the old place shows $(pixel 150 150), not the blue beneath"

# Last, as the window beneath comes to the front when it is clicked.
xdotool mousemove 440 200 click 1
wait_line '^below click 340 100$' || fail "the click on the alpha-0 pixel did not reach the window beneath"
echo "1 passed, 0 failed"
