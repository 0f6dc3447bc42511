#!/usr/bin/env bash
# Installs every Debian package the program, its tests and its tools need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ pkg-config ninja-build
  # Qt 6: widgets, serial port, printing, sound
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev
  libqt6printsupport6 libgl-dev
  # the window's artwork (SVG)
  qt6-svg-dev
  # chart (Qt 6 build) and spreadsheet writer
  libqcustomplot-dev libqcustomplot2.1-qt6 libxlsxwriter-dev
  # sound back-ends (the media player crashes without them)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # fonts: CJK captions need a font that has the glyphs
  fonts-wqy-microhei fonts-dejavu-core
  # tests: GoogleTest, offscreen/X11 checks, file readers
  googletest libgtest-dev xvfb xauth imagemagick python3-openpyxl poppler-utils
  # tests: the window's title as the X server holds it (xwininfo)
  x11-utils
  # fuzzing (clang with libFuzzer and sanitizer runtimes)
  clang libclang-rt-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
