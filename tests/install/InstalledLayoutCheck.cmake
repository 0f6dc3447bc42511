# Installs the build BUILD_DIR as the Debian package lays it out (prefix /usr, into a temporary
# DESTDIR) and checks the installed tree: the programs, the report module, the data files and the
# desktop files, that the desktop entry, its icon and the file type agree, and that the installed
# programs find their files there (the languages, the report module that prints a PDF).
#   cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -DFIXTURE=<file.lab> -P InstalledLayoutCheck.cmake
string(RANDOM LENGTH 8 suffix)
set(root "${BUILD_DIR}/installed-layout-${suffix}")
set(prefix "${root}/usr")
set(home "${root}/home")
file(REMOVE_RECURSE "${root}")
file(MAKE_DIRECTORY "${home}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${root}
                        ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix /usr
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(expected
  bin/irthermo bin/irthermo-cli bin/irthermo-sim
  lib/irthermo/irthermo-cli-report.so
  share/irthermo/highalarm.wav share/irthermo/lowalarm.wav
  share/applications/irthermo.desktop
  share/icons/hicolor/scalable/apps/irthermo.svg
  share/mime/packages/irthermo-lab.xml)
file(GLOB languages RELATIVE "${SOURCE_DIR}/language" "${SOURCE_DIR}/language/*.ini")
foreach(file ${languages})
  list(APPEND expected share/irthermo/language/${file})
endforeach()
foreach(file ${expected})
  if(NOT EXISTS "${prefix}/${file}")
    message(FATAL_ERROR "not installed: /usr/${file}")
  endif()
endforeach()
# Nothing of the build tree's own (tests, benchmarks, static libraries, headers) goes with it.
file(GLOB_RECURSE installed RELATIVE "${root}" "${root}/*")
foreach(file ${installed})
  if(file MATCHES "(^|/)(test_|bench_)|\\.a$|\\.h$|/include/")
    message(FATAL_ERROR "installed, but not part of the program: /${file}")
  endif()
endforeach()

# The desktop entry starts the installed program with the files it is given, shows the installed
# icon and offers the program for the file type the MIME description declares for *.lab.
file(READ "${prefix}/share/applications/irthermo.desktop" desktop)
foreach(line "Type=Application" "Exec=irthermo %F" "Icon=irthermo" "MimeType=application/x-irthermo-lab;")
  string(FIND "${desktop}" "\n${line}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks the line \"${line}\":\n${desktop}")
  endif()
endforeach()
file(READ "${prefix}/share/mime/packages/irthermo-lab.xml" mime)
if(NOT mime MATCHES "<mime-type type=\"application/x-irthermo-lab\">" OR NOT mime MATCHES "<glob pattern=\"\\*\\.lab\"/>")
  message(FATAL_ERROR "the MIME description does not give *.lab the type application/x-irthermo-lab:\n${mime}")
endif()

# The installed programs, in a home of their own (an installed program keeps Config.ini there).
set(run ${CMAKE_COMMAND} -E env HOME=${home} XDG_CONFIG_HOME=${home}/.config XDG_DATA_HOME=${home}/.local/share
        XDG_DATA_DIRS=${prefix}/share QT_QPA_PLATFORM=offscreen)

execute_process(COMMAND ${run} "${prefix}/bin/irthermo" --list-languages
                RESULT_VARIABLE rc OUTPUT_VARIABLE listed ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "irthermo --list-languages failed (${rc}): ${err}")
endif()
foreach(file ${languages})
  get_filename_component(name "${file}" NAME_WE)
  string(FIND "${listed}" "${name}\t${prefix}/share/irthermo/language/${name}.ini" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the installed program does not find ${name}.ini under ${prefix}:\n${listed}")
  endif()
endforeach()

execute_process(COMMAND ${run} "${prefix}/bin/irthermo-cli" --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE version ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT version MATCHES "^irthermo-cli [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n$")
  message(FATAL_ERROR "irthermo-cli --version gave (${rc}): ${version}${err}")
endif()

# The report command prints through the module in /usr/lib/irthermo: nothing of it lies beside
# the installed irthermo-cli.
execute_process(COMMAND ${run} "${prefix}/bin/irthermo-cli" report "${FIXTURE}" -o "${root}/report.pdf"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS "${root}/report.pdf")
  message(FATAL_ERROR "the installed irthermo-cli report failed (${rc}): ${out}${err}")
endif()
file(READ "${root}/report.pdf" head LIMIT 16)
if(NOT head MATCHES "^%PDF-")
  message(FATAL_ERROR "the installed irthermo-cli report wrote no PDF: ${head}")
endif()

# The simulator lies beside the program.
execute_process(COMMAND ${run} "${prefix}/bin/irthermo-sim" --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "pseudo-terminal")
  message(FATAL_ERROR "the installed irthermo-sim --help gave (${rc}): ${out}${err}")
endif()

file(REMOVE_RECURSE "${root}")
message(STATUS "installed as under /usr; the programs found their languages and the report module")
