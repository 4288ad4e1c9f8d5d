#!/usr/bin/env bash
# Builds the Windows client and its tests (scripts/build-windows.sh), then the
# Linux build with that client as the Debian package's Windows template (its
# clientpack packs, lints and releases Windows clients in these tests), and
# runs them under wine in a private prefix made for this run
# (scripts/wineprefix.sh).
#
#   scripts/test-windows.sh [CTEST ARGS...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
bash scripts/build-windows.sh
# Up to date already after the Linux stage: only its install rules change.
MC_WINDOWS_CLIENT="$root/build-windows/bin/Launcher.exe" bash scripts/build.sh

scratch="$(mktemp -d "${TMPDIR:-/tmp}/wine-tests.XXXXXX")"
source scripts/wineprefix.sh
cleanup() {
  stop_wine_prefix  # this prefix's server and its processes only
  rm -rf "$scratch"
}
trap cleanup EXIT
make_wine_prefix "$scratch/prefix"

cd build-windows
ctest --output-on-failure -j2 --timeout 300 -LE own-prefix "$@"
# Tests that need a prefix whose desktop no program has started yet.
stop_wine_prefix
wineserver -w 2>/dev/null || true
make_wine_prefix "$scratch/own-prefix"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
wineserver -p
ctest --output-on-failure --timeout 300 -L own-prefix "$@"
