#!/usr/bin/env bash
# The client exports nothing but the linker's own markers. An exported
# function of ours would take the calls a loaded library makes to a function
# of the same name: the first-use stubs would catch the engine's calls to
# itself, and our copies of the standard library's templates would run for
# the engine.
#
#   check-exports.sh EXECUTABLE
set -euo pipefail
exe="$1"
exported=$(nm -D --defined-only "$exe" | awk '{print $3}' | grep -vxE '_edata|_end|__bss_start|_IO_stdin_used' || true)
if [ -n "$exported" ]; then
  echo "$exe exports $(echo "$exported" | wc -l) symbols it should keep to itself:" >&2
  echo "$exported" | c++filt | head -n 40 >&2
  exit 1
fi
echo "$exe exports no symbol of its own"
