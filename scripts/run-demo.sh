#!/usr/bin/env bash
# Builds the client, packs the demo skin onto it as build/demo/Launcher and
# runs it from its own folder. Without an X display the run happens on a
# private Xvfb (with a compositor) and screenshots go to build/demo/shots/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build -j2

demo="$root/build/demo"
mkdir -p "$demo"
build/bin/clientpack pack demo/skin -o "$demo/Launcher"

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  source scripts/xvfb.sh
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
  for i in 1 2 3; do
    sleep 2
    kill -0 "$client" 2>/dev/null || break
    import -window root "$demo/shots/shot-$i.png"
    echo "screenshot: $demo/shots/shot-$i.png"
  done
fi
set +e
wait "$client"
status=$?
set -e
echo "client exited with status $status"
exit "$status"
