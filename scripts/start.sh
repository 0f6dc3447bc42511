#!/usr/bin/env bash
# Builds the program alone (installing packages first) and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh --target irthermo
exec "${BUILD_DIR:-build}/bin/irthermo" "$@"
