#!/usr/bin/env bash
# Runs a test program with real windows and browsers (the browser engine's,
# the game start's) on a display of its own once the prefix's
# desktop is free: a desktop that a program without a display started (the
# unit tests) lingers a few seconds after it and takes no windows.
#   browser-test.sh MSHTML_TESTS.EXE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${WINEPREFIX:?run under scripts/test-windows.sh}"
source "$here/winetest.sh"
wait_prefix_desktop_free
exec bash "$here/../../scripts/with-display.sh" wine "$1"
