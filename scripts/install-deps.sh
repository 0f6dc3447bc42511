#!/usr/bin/env bash
# Installs every Debian package the program, its tests and its tools need, and generates the
# locales the tests run in. Safe to run again: what is already there is left as it is.
set -euo pipefail

PACKAGES=(
  # build
  cmake g++ pkg-config ninja-build
  # the Debian package (scripts/package.sh): dpkg-shlibdeps finds its dependencies
  dpkg-dev file
  # Qt 6: widgets, serial port, printing, sound
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-multimedia-dev
  libqt6printsupport6 libgl-dev
  # the window's artwork (SVG)
  qt6-svg-dev
  # chart (Qt 6 build) and spreadsheet writer
  libqcustomplot-dev libqcustomplot2.1-qt6 libxlsxwriter-dev
  # sound back-ends (the media player crashes without them)
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # Qt's own dialogs (file, print, page set-up) in the user's language: qtbase_*.qm
  qt6-translations-l10n
  # fonts: CJK captions need a font that has the glyphs
  fonts-wqy-microhei fonts-dejavu-core
  # tests: GoogleTest, offscreen/X11 checks, file readers
  googletest libgtest-dev xvfb xauth imagemagick python3-openpyxl poppler-utils
  # tests: the window's title as the X server holds it (xwininfo)
  x11-utils
  # fuzzing (clang with libFuzzer and sanitizer runtimes)
  clang libclang-rt-dev
  # CI's lint stage: the layout (.clang-format) and static analysis (.clang-tidy)
  clang-format clang-tidy
  # publishing readings to an MQTT broker: the client library, the broker the tests start, and
  # the desktop's key store for the broker's password
  libmosquitto-dev mosquitto qtkeychain-qt6-dev
  # tests: a secret service of their own for the key store (a session bus and gnome-keyring)
  dbus-daemon gnome-keyring
  # the locales the tests run in (generated below)
  locales
)

# Locales the tests run the programs in: a decimal comma (German) and a Chinese system.
LOCALES=(de_DE.UTF-8 zh_CN.UTF-8)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# Generates each locale of LOCALES that `locale -a` does not list yet, through /etc/locale.gen
# so that a later locale-gen keeps it.
generate_locales() {
  local wanted=()
  local l
  for l in "${LOCALES[@]}"; do
    # locale -a spells "de_DE.UTF-8" as "de_DE.utf8".
    if ! locale -a 2>/dev/null | grep -qix "${l%%.*}.utf-\?8"; then wanted+=("$l"); fi
  done
  if [ "${#wanted[@]}" -eq 0 ]; then
    echo "install-deps: locales present"
    return
  fi
  echo "install-deps: generating ${wanted[*]}"
  for l in "${wanted[@]}"; do
    if grep -q "^# *$l UTF-8" /etc/locale.gen; then
      $SUDO sed -i "s/^# *$l UTF-8/$l UTF-8/" /etc/locale.gen
    elif ! grep -q "^$l UTF-8" /etc/locale.gen; then
      echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
    fi
  done
  $SUDO locale-gen
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

generate_locales
