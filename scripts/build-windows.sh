#!/usr/bin/env bash
# Installs the cross toolchain and wine, fetches and builds the Windows
# dependencies (scripts/windows-deps.sh, cached), and cross-builds into
# build-windows/: bin/Launcher.exe and the tests that run under wine.
# MC_WERROR=ON in the environment makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --windows
deps="$(bash scripts/windows-deps.sh)"
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DMC_WINDOWS_DEPS="$deps" -DMC_WERROR="${MC_WERROR:-OFF}"
cmake --build build-windows -j2
