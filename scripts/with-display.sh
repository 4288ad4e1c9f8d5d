#!/usr/bin/env bash
# Runs one command on an X display of its own (Xvfb with a compositor), with
# its own web data and cache folders, so that window tests run side by side
# without sharing focus, pointer, windows or browser state. Everything it
# started is stopped when the command ends.
#
#   scripts/with-display.sh COMMAND [ARGS...]
set -uo pipefail
source "$(dirname "$0")/xvfb.sh"
start_xvfb || exit 1
scratch="$(mktemp -d "${TMPDIR:-/tmp}/with-display.XXXXXX")"
trap 'stop_started; rm -rf "$scratch"' EXIT
# Compiled GL shaders are not browser state: they stay in the machine's own
# cache, so that each test's compositor does not compile them again.
export MESA_SHADER_CACHE_DIR="${MESA_SHADER_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/mesa_shader_cache}"
export XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
"$@"
