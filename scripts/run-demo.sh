#!/usr/bin/env bash
# Builds the client, packs the demo skin onto it as build/demo/Launcher, serves
# the demo site on 127.0.0.1 at the port the demo cg.txt names, and runs the
# client from its own folder. Without an X display the run happens on a
# private Xvfb with a compositor: it logs in, photographs the launcher and the
# game window into build/demo/shots/, then closes the game from its page.
#
#   scripts/run-demo.sh             # the Linux client
#   scripts/run-demo.sh --windows   # the Windows client under wine
#                                   # (scripts/run-demo-windows.sh)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
if [ "${1:-}" = --windows ]; then exec bash scripts/run-demo-windows.sh; fi

bash scripts/build.sh

demo="$root/build/demo"
mkdir -p "$demo"
build/bin/clientpack pack demo/skin -o "$demo/Launcher"

source scripts/xvfb.sh  # `started` PIDs are stopped on exit
source scripts/demosite.sh
serve_demo_site "$demo/site.log"

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  start_xvfb
  # Keep the shortcut of a headless run out of the real home folder.
  export HOME="$demo/home"
  mkdir -p "$HOME"
  rm -rf "$demo/shots"
  mkdir -p "$demo/shots"
fi

cd "$demo"
./Launcher &
client=$!
if [ "$headless" = 1 ]; then
  # Wait for the launcher and its page, then photograph it.
  for i in $(seq 1 100); do
    [ -n "$(xdotool search --onlyvisible --pid "$client" 2>/dev/null)" ] && break
    kill -0 "$client" 2>/dev/null || break
    sleep 0.2
  done
  sleep 4
  if kill -0 "$client" 2>/dev/null; then
    import -window root "$demo/shots/launcher.png"
    echo "screenshot: $demo/shots/launcher.png"
    # Log in: the page starts the game, the launcher closes and the game
    # window opens maximized on the game page.
    eval "$(xdotool search --onlyvisible --pid "$client" | head -n 1 | xargs xdotool getwindowgeometry --shell)"
    xdotool mousemove $((X + 306 + 400)) $((Y + 206 + 196)) click 1
    screen_width=$(xdotool getdisplaygeometry | cut -d' ' -f1)
    game=""
    for i in $(seq 1 100); do
      for w in $(xdotool search --onlyvisible --pid "$client" 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$w")"
        [ "$WIDTH" = "$screen_width" ] && game=$w
      done
      [ -n "$game" ] && break
      kill -0 "$client" 2>/dev/null || break
      sleep 0.2
    done
    if [ -n "$game" ]; then
      eval "$(xdotool getwindowgeometry --shell "$game")"
      sleep 4
      # The page's bridge panel (top right): "设置标题" sets the window title;
      # a right click anywhere reaches the page's ClientCallJs.
      xdotool mousemove $((X + WIDTH - 130)) $((Y + 27 + 84)) click 1
      sleep 0.5
      xdotool mousemove $((X + 500)) $((Y + 400)) click 3
      sleep 1
      import -window root "$demo/shots/game.png"
      echo "screenshot: $demo/shots/game.png"
      # "关闭" closes the client from the page, without a question.
      xdotool mousemove $((X + WIDTH - 130)) $((Y + 27 + 186)) click 1
    fi
  fi
  for i in $(seq 1 50); do kill -0 "$client" 2>/dev/null || break; sleep 0.2; done
  kill "$client" 2>/dev/null || true
fi
set +e
wait "$client"
status=$?
set -e
echo "client exited with status $status"
exit "$status"
