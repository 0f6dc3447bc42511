#!/usr/bin/env bash
# Builds (installing packages first) and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build.sh
exec "${BUILD_DIR:-build}/bin/irthermo" "$@"
