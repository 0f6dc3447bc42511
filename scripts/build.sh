#!/usr/bin/env bash
# Installs the packages, configures and builds. Build folder: $BUILD_DIR (default "build");
# extra CMake arguments: $CMAKE_ARGS (for example -DIRT_SANITIZE=ON). Arguments go to
# `cmake --build`: `scripts/build.sh --target irthermo` builds the program alone.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
GEN=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null; then GEN=(-G Ninja); fi
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)" "$@"
