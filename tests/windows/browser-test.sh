#!/usr/bin/env bash
# Runs the browser engine's tests (a real window each) once the prefix's
# desktop is free: a desktop that a program without a display started (the
# unit tests) lingers a few seconds after it and takes no windows.
#   browser-test.sh MSHTML_TESTS.EXE
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
: "${WINEPREFIX:?run under scripts/test-windows.sh}"
prefix_desktop_running() {
  local pid
  for pid in $(pgrep -f 'explorer.exe /desktop' 2>/dev/null); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
for _ in $(seq 1 200); do
  prefix_desktop_running || break
  sleep 0.1
done
exec bash "$here/../../scripts/with-display.sh" wine "$1"
