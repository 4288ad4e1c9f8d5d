#!/usr/bin/env bash
# The demo on the Windows client under wine: builds Launcher.exe
# (scripts/build-windows.sh) and the Linux clientpack, packs the demo skin
# onto it as build/demo/windows/Launcher.exe, serves the demo site and runs
# the client from its own folder in a private wine prefix
# (build/demo/windows/prefix).
#
# Without an X display the run happens on a private Xvfb with a compositor
# and photographs into build/demo/windows/shots/:
#   launcher.png  the launcher of the demo skin;
#   game.png      the game window, opened by the launcher's page area going
#                 straight to the game's address (a copy of the skin whose
#                 page area opens the game page and whose game header names
#                 it): wine here has no HTML engine, so no page is shown and
#                 no login can be clicked.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/build-windows.sh
bash scripts/build.sh

demo="$root/build/demo/windows"
mkdir -p "$demo"
build/bin/clientpack pack demo/skin --client build-windows/bin/Launcher.exe -o "$demo/Launcher.exe"

source scripts/xvfb.sh  # `started` PIDs are stopped on exit
source scripts/demosite.sh
source scripts/wineprefix.sh
serve_demo_site "$demo/site.log"

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  start_xvfb
  rm -rf "$demo/shots"
  mkdir -p "$demo/shots"
fi
make_wine_prefix "$demo/prefix"
wait_wine_desktop_free
trap 'stop_wine_prefix; stop_started' EXIT

if [ "$headless" = 0 ]; then
  cd "$demo"
  set +e
  wine Launcher.exe
  status=$?
  echo "client exited with status $status"
  exit "$status"
fi

# The id of the first visible top-level window wider than $1 pixels (0: any).
window_wider_than() {
  local w
  for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" -gt "$1" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

run_client() {  # FOLDER: starts its Launcher.exe, sets `client`
  (cd "$1" && exec wine Launcher.exe) >"$1/client.log" 2>&1 &
  client=$!
}

# The launcher: its picture and controls.
run_client "$demo"
for i in $(seq 1 100); do
  window_wider_than 200 >/dev/null && break
  kill -0 "$client" 2>/dev/null || break
  sleep 0.2
done
sleep 3
if kill -0 "$client" 2>/dev/null; then
  import -window root "$demo/shots/launcher.png"
  echo "screenshot: $demo/shots/launcher.png"
else
  echo "run-demo: the client ended before its launcher showed:" >&2
  cat "$demo/client.log" >&2
fi
wineserver -k 2>/dev/null || true
wait "$client" 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p

# The game window: the page area goes straight to the game page, which the
# game header names, so the launcher hands it to the game window.
direct="$demo/direct"
rm -rf "$direct"
mkdir -p "$direct"
cp -r demo/skin "$direct/skin"
python3 - "$direct/skin/config/cg.txt" "http://127.0.0.1:$port/game.html" <<'PY'
import re, sys
path, game = sys.argv[1], sys.argv[2]
text = open(path, "rb").read().decode("gbk")
text = re.sub(r"(?m)^gameheader=.*$", "gameheader=/game.html", text)
text = text.replace("url=http://127.0.0.1:8765/login.html", "url=" + game)
open(path, "wb").write(text.encode("gbk"))
PY
build/bin/clientpack pack "$direct/skin" --client build-windows/bin/Launcher.exe -o "$direct/Launcher.exe"
run_client "$direct"
screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
game=""
for i in $(seq 1 150); do
  game="$(window_wider_than $((screen_width - 1)) || true)"
  [ -n "$game" ] && break
  kill -0 "$client" 2>/dev/null || break
  sleep 0.2
done
if [ -n "$game" ]; then
  sleep 2
  import -window root "$demo/shots/game.png"
  echo "screenshot: $demo/shots/game.png"
  status=0
else
  echo "run-demo: no game window appeared:" >&2
  cat "$direct/client.log" >&2
  status=1
fi
wineserver -k 2>/dev/null || true
wait "$client" 2>/dev/null || true
echo "client exited"
exit "$status"
