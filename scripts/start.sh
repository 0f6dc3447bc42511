#!/usr/bin/env bash
# Builds the program, the command line with its report module and the simulator (installing
# packages first) and starts the program; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --target irthermo --target irthermo-cli --target irthermo-cli-report --target irthermo-sim
exec "${BUILD_DIR:-build}/bin/irthermo" "$@"
