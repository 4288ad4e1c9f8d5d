#!/usr/bin/env bash
# Installs what is needed, builds everything and runs all tests. Each test
# that needs X gets a display of its own (scripts/with-display.sh: Xvfb and a
# compositor), so tests run side by side and a desktop session is left alone.
#
#   scripts/test.sh [CTEST ARGS...]             build/ and every test
#   scripts/test.sh --sanitize [CTEST ARGS...]  build-asan/ (clang, ASan + UBSan) and
#       every test there; any sanitizer report, in a test or in a process it
#       started (the packed client), fails the run. WebKit's own processes
#       are not instrumented.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

sanitize=0
if [ "${1:-}" = "--sanitize" ]; then
  sanitize=1
  shift
fi

if [ "$sanitize" = 1 ]; then
  bash scripts/sanitize-build.sh
  build=build-asan
else
  bash scripts/build.sh
  build=build
fi

source scripts/xvfb.sh  # `started` PIDs are stopped on exit
start_session_bus
# Tests wait on windows, pages and child processes more than they compute.
jobs=3

cd "$build"
if [ "$sanitize" = 0 ]; then
  ctest --output-on-failure -j"$jobs" --timeout 600 "$@"
  exit 0
fi

# Reports go to files as well, so that those of the client processes the
# end-to-end tests start are seen too. GTK, fontconfig and WebKit keep
# one-time allocations until exit: leak checking would report only those.
reports="$PWD/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0:exitcode=86:log_path=$reports/asan:log_exe_name=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:exitcode=86:log_path=$reports/ubsan:log_exe_name=1"
status=0
ctest --output-on-failure -j"$jobs" --timeout 900 "$@" || status=$?
if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:" >&2
  for f in "$reports"/*; do
    echo "== $f" >&2
    cat "$f" >&2
  done
  status=1
fi
exit "$status"
