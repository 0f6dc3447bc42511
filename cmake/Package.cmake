# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh configures a Release
# build of the programs alone in build-package/ and runs it) writes irthermo_<version>_<arch>.deb
# with what cmake/Install.cmake installs, under /usr.

set(CPACK_PACKAGE_NAME irthermo)
set(CPACK_PACKAGE_VENDOR "irthermo developers")
# The Maintainer field: whoever builds the package for a distribution puts their own name here.
set(IRT_PACKAGE_MAINTAINER "irthermo developers <irthermo@localhost>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${IRT_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION_MAJOR ${PROJECT_VERSION_MAJOR})
set(CPACK_PACKAGE_VERSION_MINOR ${PROJECT_VERSION_MINOR})
set(CPACK_PACKAGE_VERSION_PATCH ${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "companion program of a hand-held infrared thermometer")
set(CPACK_PACKAGE_DESCRIPTION
  "irthermo measures live with a hand-held infrared thermometer on a serial line (one reading per
sample interval, seven-segment digits, low and high alarms), downloads the readings stored in the
thermometer, shows them as a grid beside a zoomable chart, saves .lab files, exports workbooks and
prints reports. irthermo-cli does the same without a window (statistics, conversion, export, PDF
reports, unattended recording, MQTT publishing); irthermo-sim plays a thermometer on a
pseudo-terminal for trying the program without an instrument.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs and the report module link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program loads at run time and dpkg-shlibdeps cannot see: Qt's platform plugins (the
# X11 one comes with libqt6gui6, the others here; the SVG icon engine comes with libqt6svg6, which
# the program links), the GStreamer elements Qt Multimedia plays the alarm tones through, and Qt's
# own translations for its dialogs in the user's language. A CJK font shows the Chinese captions.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, gstreamer1.0-plugins-base, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good, fonts-wqy-microhei | fonts-noto-cjk")

include(CPack)
