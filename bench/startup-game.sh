#!/usr/bin/env bash
# Start-up of the game window (the client with firstUrl) against the bare
# window: bench/startup.sh --game, which see.
#
#   bash bench/startup-game.sh [--quick] [RUNS]
exec bash "$(dirname "$0")/startup.sh" --game "$@"
