#!/usr/bin/env bash
# Installs the packages and builds everything into build/ with clang. MC_WERROR=ON
# in the environment makes every compiler warning an error; MC_WINDOWS_CLIENT
# names a cross-built Launcher.exe for the Debian package to ship (none when
# unset).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# clang builds this tree in four fifths of GCC's time, and with the same
# compiler as the sanitizer and fuzz builds one set of warnings holds.
cmake -S . -B build -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMC_WERROR="${MC_WERROR:-OFF}" -DMC_WINDOWS_CLIENT="${MC_WINDOWS_CLIENT:-}"
cmake --build build -j2
