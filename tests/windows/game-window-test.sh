#!/usr/bin/env bash
# The real client's game window under wine, driven with X input and read
# back from the X screen: the demo skin started straight on a game address
# (firstUrl). It opens maximized on the work area (wine here takes the
# whole screen as the work area); F11 puts the page over its title bar and
# back; a double-click on the title bar restores it to the centred minimum
# size and another maximizes it; a right click on the page goes to the page
# (which wine never makes) without a fault; the boss key (F9) hides it to
# the tray and a click on the icon brings it back; the close button's
# question answered Cancel keeps the game; F5 re-login answered OK ends
# this process with status 0 and starts a new client process.
#
#   game-window-test.sh LAUNCHER_EXE SOURCE_DIR
set -uo pipefail
exe="$1" source_dir="$2"
work="$(mktemp -d "${TMPDIR:-/tmp}/win-game.XXXXXX")"
panel=""
trap 'kill $panel 2>/dev/null; rm -rf "$work"' EXIT
# Read-backs first: the counting fail() of winetest.sh replaces screen.sh's.
source "$(dirname "$0")/screen.sh"
source "$(dirname "$0")/winetest.sh"
: "${WINEPREFIX:?run under scripts/test-windows.sh}"
wait_prefix_desktop_free

trayer --edge bottom --align left --widthtype request --height 24 --SetDockType true --transparent false \
  >/dev/null 2>&1 &
panel=$!

mkdir -p "$work/skin" "$work/game"
cp -r "$source_dir/demo/skin/config" "$work/skin/"
python3 - "$work/skin/config/cg.txt" <<'PY'
import sys
path = sys.argv[1]
text = open(path, "rb").read().decode("gbk")
text = text.replace("firstUrl=\r\n", "firstUrl=http://127.0.0.1:9/game.html\r\n")
open(path, "wb").write(text.encode("gbk"))
PY
zip_skin "$work/skin" "$work/skin.zip"
cat "$exe" "$work/skin.zip" >"$work/game/Game.exe"

# "X Y WIDTH HEIGHT" of window $1.
geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)" || return 1
  echo "$X $Y $WIDTH $HEIGHT"
}
# Waits up to 10 s for window $1 to have geometry $2.
wait_geometry() {
  for _ in $(seq 100); do
    [ "$(geometry "$1")" = "$2" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to 10 s until no visible window is titled $1.
wait_gone() {
  for _ in $(seq 100); do
    [ -z "$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}
alive() { [ ! -f "$work/game/status" ]; }
# Clicks the close button (gamebutton1: 32 pixels left of the right edge) of window $1.
click_close() {
  local x y w h
  read -r x y w h <<<"$(geometry "$1")"
  xdotool mousemove $((x + w - 32 + 14)) $((y + 1 + 13)) click 1
}

maximized="0 0 1600 1000"  # the screen, which is the work area here
(cd "$work/game" && wine Game.exe 2>"$work/game/stderr"; echo $? >"$work/game/status") &
client=$!
window="$(find_window "$demo_title" 300)"
[ -n "$window" ] || { fail "no game window titled $demo_title appeared: $(cat "$work/game/stderr")"; finish; }

wait_geometry "$window" "$maximized" || fail "not maximized on the work area: $(geometry "$window")"

# Full screen keeps the window's rectangle here (the work area is the
# monitor), so the title bar shows it: the page covers it, then gives it back.
sleep 1
title="$(pixel 700 12)"
xdotool windowfocus --sync "$window" key F11
for _ in $(seq 50); do [ "$(pixel 700 12)" != "$title" ] && break; sleep 0.2; done
[ "$(pixel 700 12)" != "$title" ] || fail "F11 left the title bar showing: $(pixel 700 12)"
wait_geometry "$window" "0 0 1600 1000" || fail "F11 did not cover the monitor: $(geometry "$window")"
xdotool key F11
wait_pixel 700 12 "$title" || fail "a second F11 did not bring the title bar back: $(pixel 700 12), not $title"
wait_geometry "$window" "$maximized" || fail "a second F11 did not go back to the work area: $(geometry "$window")"

# Minimum 800 x 600, centred on the work area.
xdotool mousemove 200 10 click --repeat 2 --delay 60 1
wait_geometry "$window" "400 200 800 600" || fail "a title double-click did not restore: $(geometry "$window")"
xdotool mousemove 600 210 click --repeat 2 --delay 60 1
wait_geometry "$window" "$maximized" || fail "a title double-click did not maximize: $(geometry "$window")"

xdotool mousemove 800 500 click 3
sleep 1
alive || fail "a right click on the page ended the client: status $(cat "$work/game/status")"

xdotool windowfocus --sync "$window" key F9
wait_gone "$demo_title" || fail "the boss key did not hide the game window"
icon=""
for _ in $(seq 50); do
  icon="$(xwininfo -root -tree | sed -n 's/.*"panel": ("panel" "trayer")  \([0-9]*x[0-9]*+[0-9]*+[0-9]*\).*/\1/p')"
  [ -n "$icon" ] && [ "${icon%%x*}" -gt 10 ] && break
  sleep 0.2
done
IFS='x+' read -r w h x y <<<"$icon"
if [ "${w:-0}" -gt 10 ]; then
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  [ -n "$(find_window "$demo_title" 100)" ] || fail "a click on the tray icon did not bring the game back"
else
  fail "the boss key put no icon in the tray: ${icon:-no panel}"
fi

click_close "$window"
box="$(find_window Game 100)"
if [ -n "$box" ]; then
  xdotool windowfocus --sync "$box" key Return
  wait_gone Game || fail "the close question stayed after Cancel"
else
  fail "the close button asked no question"
fi
sleep 1
alive || fail "Cancel to the close question ended the game"
[ -n "$(find_window "$demo_title" 10)" ] || fail "Cancel to the close question hid the game"

xdotool windowfocus --sync "$window" key F5
answer_ok Game || fail "F5 asked no question"
for _ in $(seq 300); do
  alive || break
  sleep 0.1
done
[ "$(cat "$work/game/status" 2>/dev/null)" = 0 ] ||
  fail "re-login did not end the first client with status 0: $(cat "$work/game/status" 2>/dev/null)"
wait "$client" 2>/dev/null
# The new client: a process of this folder's Game.exe once the first ended.
started=""
for _ in $(seq 300); do
  pgrep -f -- "$(basename "$work")" >/dev/null && started=1 && break
  sleep 0.1
done
[ -n "$started" ] || fail "re-login started no new client"
# Its window, when it comes up in time, ends through its close question;
# whatever is left ends with the prefix's server.
second=""
for _ in $(seq 100); do
  for w in $(xdotool search --onlyvisible --name "^${demo_title}\$" 2>/dev/null); do
    [ "$w" != "$window" ] && second="$w"
  done
  [ -n "$second" ] && break
  sleep 0.1
done
if [ -n "$second" ]; then
  click_close "$second"
  answer_ok Game || fail "the new client's close button asked no question"
fi
wineserver -k 2>/dev/null || true

finish "game-window-test: maximized, full screen, title double-clicks, page right click, tray, close and re-login"
