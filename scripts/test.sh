#!/usr/bin/env bash
# Builds the programs and the tests (installing packages first; the benchmarks are built on
# demand: `cmake --build build --target benchmarks`) and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
cd "${BUILD_DIR:-build}"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --output-on-failure -j "$(nproc)" --timeout 600
