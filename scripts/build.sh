#!/usr/bin/env bash
# Installs the packages and builds everything into build/. MC_WERROR=ON in
# the environment makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DMC_WERROR="${MC_WERROR:-OFF}"
cmake --build build -j2
