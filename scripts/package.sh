#!/usr/bin/env bash
# Builds the Debian package irthermo_<version>_<arch>.deb (installing the build packages first):
# a Release build of the programs alone (no tests, no benchmarks) in its own folder, then
# `cpack -G DEB`. The package lands in that folder; install it with
# `sudo apt-get install ./build-package/irthermo_<version>_<arch>.deb`.
# Build folder: $BUILD_DIR (default "build-package"); extra CMake arguments: $CMAKE_ARGS.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build-package}
GEN=()
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] && command -v ninja >/dev/null; then GEN=(-G Ninja); fi
# shellcheck disable=SC2086
cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DIRT_BUILD_TESTS=OFF -DIRT_BUILD_BENCH=OFF \
  ${CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"
(cd "$BUILD_DIR" && cpack -G DEB)
ls -1 "$BUILD_DIR"/*.deb
