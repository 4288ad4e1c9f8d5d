#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests. Window tests
# need an X display: without one, a private Xvfb with a compositor is started
# for the run and stopped afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/build.sh

source scripts/xvfb.sh  # `started` PIDs are stopped on exit

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb
fi

cd build
ctest --output-on-failure -j2 --timeout 600 "$@"
