#!/usr/bin/env bash
# Builds what a first try uses (installing packages first) and starts the program; arguments go
# to the program. One build call for all of it, so it stays parallel: the program, the command
# line with its report module, and the simulator (Help -> Demo thermometer starts it, the
# README's recipe without an instrument runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --target irthermo --target irthermo-cli --target irthermo-cli-report --target irthermo-sim
exec "${BUILD_DIR:-build}/bin/irthermo" "$@"
