# Installs the build BUILD_DIR into a fresh temporary prefix and proves that the installed
# program finds its language files there, and that the programs, alarm tones, manual and
# desktop files are in place.
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P InstallCheck.cmake
string(RANDOM LENGTH 8 suffix)
set(prefix "${BUILD_DIR}/install-check-${suffix}")
file(REMOVE_RECURSE "${prefix}")

execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(expected
  bin/irthermo bin/irthermo-cli bin/irthermo-sim
  share/irthermo/highalarm.wav share/irthermo/lowalarm.wav
  share/applications/irthermo.desktop
  share/icons/hicolor/scalable/apps/irthermo.svg
  share/mime/packages/irthermo-lab.xml
  share/irthermo/manual/manual.css)
# The manual, every page in each language.
file(GLOB_RECURSE manual_pages RELATIVE "${SOURCE_DIR}/docs/manual" "${SOURCE_DIR}/docs/manual/*.html")
if(NOT manual_pages)
  message(FATAL_ERROR "the source tree holds no manual pages")
endif()
foreach(page ${manual_pages})
  list(APPEND expected share/irthermo/manual/${page})
endforeach()
foreach(page en/index.html zh_CN/index.html)
  list(FIND manual_pages ${page} at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the manual lacks ${page}")
  endif()
endforeach()
file(GLOB languages RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/language/*.ini")
if(NOT languages)
  message(FATAL_ERROR "the source tree holds no language files")
endif()
foreach(file ${languages})
  list(APPEND expected share/irthermo/${file})
endforeach()
foreach(file ${expected})
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

# The installed program, started from the prefix, lists the installed language files.
execute_process(COMMAND "${prefix}/bin/irthermo" --list-languages
                RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "irthermo --list-languages failed (${rc}): ${err}")
endif()
foreach(file ${languages})
  get_filename_component(name "${file}" NAME_WE)
  string(FIND "${listed}" "${name}\t${prefix}/share/irthermo/language/${name}.ini" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the installed program does not find ${name}.ini in ${prefix}:\n${listed}")
  endif()
endforeach()

execute_process(COMMAND "${prefix}/bin/irthermo" --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE version ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^irthermo [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "irthermo --version gave (${rc}): ${version}${err}")
endif()

file(REMOVE_RECURSE "${prefix}")
message(STATUS "installed into a temporary prefix; the program found: ${listed}")
