#!/usr/bin/env bash
# The tray icon under wine, docked in a trayer panel: a left and a right X
# click on it come back to the owner as the callback message, the right
# click's popup menu shows, and a click on its first item is the owner's
# WM_COMMAND.
#   tray-test.sh TRAY_WINDOW_EXE
set -euo pipefail
exe="$1"
out="$(mktemp)"
trap 'kill "$pid" "$panel" 2>/dev/null || true; rm -f "$out"' EXIT
source "$(dirname "$0")/screen.sh"

trayer --edge top --align left --widthtype request --height 24 --SetDockType true --transparent false \
  >/dev/null 2>&1 &
panel=$!
wine "$exe" >"$out" 2>/dev/null &
pid=$!
# Wine's shell starts with the first window of the prefix: it may take a while.
wait_line '^tray ' 250 || fail "the window never said whether the shell took the icon"
wait_line '^tray added' 1 || fail "the shell did not take the icon"

# The panel asks for the width of what it holds: the icon.
geometry=""
for _ in $(seq 50); do
  geometry="$(xwininfo -root -tree | sed -n 's/.*"panel": ("panel" "trayer")  \([0-9]*x[0-9]*+[0-9]*+[0-9]*\).*/\1/p')"
  [ -n "$geometry" ] && [ "${geometry%%x*}" -gt 10 ] && break
  sleep 0.2
done
IFS='x+' read -r w h x y <<<"$geometry"
[ "${w:-0}" -gt 10 ] || fail "the panel holds no icon: ${geometry:-no panel}"
cx=$((x + w / 2)); cy=$((y + h / 2))

xdotool mousemove "$cx" "$cy" click 1
wait_line '^tray 128 0x202$' || fail "a left click on the icon did not come back as WM_LBUTTONUP"
lines | grep -q '^tray 128 0x201$' || fail "no WM_LBUTTONDOWN before WM_LBUTTONUP"
xdotool click 3
wait_line '^tray 128 0x205$' || fail "a right click on the icon did not come back as WM_RBUTTONUP"
wait_line '^menu shown$' || fail "the menu did not show"
# The menu's top-left corner is at the pointer; its first item is about 19 pixels high.
sleep 0.3
xdotool mousemove $((cx + 30)) $((cy + 10)) click 1
wait_line '^command 1001$' || fail "the menu's first item did not reach the owner"
echo "1 passed, 0 failed"
