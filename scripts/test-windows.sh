#!/usr/bin/env bash
# Builds the Windows client and its tests (scripts/build-windows.sh), then the
# Linux build with that client as the Debian package's Windows template (its
# clientpack packs, lints and releases Windows clients in these tests), and
# runs them under wine: a private wine prefix made for this run, one
# persistent wineserver for all test processes (a process start then costs a
# tenth of a second rather than two), wine's own messages off.
#
#   scripts/test-windows.sh [CTEST ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/build-windows.sh
# Up to date already after the Linux stage: only its install rules change.
MC_WINDOWS_CLIENT="$root/build-windows/bin/Launcher.exe" bash scripts/build.sh

scratch="$(mktemp -d "${TMPDIR:-/tmp}/wine-tests.XXXXXX")"
export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all
# No Mono or Gecko installer prompts: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true  # this prefix's server and its processes only
  rm -rf "$scratch"
}
trap cleanup EXIT
# The server first, so that the prefix's set-up and every test use it. The
# prefix is made without a display: no window of wine's set-up opens.
mkdir -p "$WINEPREFIX"
wineserver -p
DISPLAY= wineboot -i >/dev/null 2>&1
# A new prefix's Desktop is a link into $HOME: clients under test would put
# their shortcuts on the real desktop. A private folder takes its place.
for desktop in "$WINEPREFIX"/drive_c/users/*/Desktop; do
  if [ -L "$desktop" ]; then rm "$desktop" && mkdir "$desktop"; fi
done
# Windows placed by wine itself, not left to a window manager: a system move
# or size drag of a popup then ends with the button's release.
DISPLAY= wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

cd build-windows
ctest --output-on-failure -j2 --timeout 300 "$@"
