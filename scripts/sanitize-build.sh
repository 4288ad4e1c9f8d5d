#!/usr/bin/env bash
# Installs the packages and builds build-asan/: clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, the tests and the libFuzzer targets. Used by
# scripts/test.sh --sanitize and scripts/fuzz.sh. MC_WERROR=ON in the
# environment makes every compiler warning an error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# clang, like the release build: its sanitizer runtime also runs the suite
# faster than GCC's, and only clang has libFuzzer.
cmake -S . -B build-asan -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DMC_SANITIZE=ON -DMC_FUZZ=ON -DMC_HEADER_CHECK=ON -DMC_WERROR="${MC_WERROR:-OFF}"
cmake --build build-asan -j2
