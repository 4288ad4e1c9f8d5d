#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests. Window tests
# need an X display: without one, a private Xvfb with a compositor is started
# for the run and stopped afterwards.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/build.sh

started=()
cleanup() {
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  source scripts/xvfb.sh
  start_xvfb
fi

cd build
ctest --output-on-failure -j2 --timeout 600 "$@"
