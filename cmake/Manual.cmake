# The user manual (docs/manual/<language>/*.html and its style sheet) beside the built programs
# (bin/manual) and in the installed data folder (<prefix>/share/irthermo/manual), the two places
# the program looks for it (AppPaths::DataDirs()); and the addresses Help and About name, which
# whoever builds the program sets here, e.g.
#   cmake -DIRT_HOMEPAGE_URL=https://example.org/irthermo -DIRT_SUPPORT_URL=mailto:help@example.org
# Left empty, the program names no address of its own and points to the manual instead.

set(IRT_HOMEPAGE_URL "" CACHE STRING "Web site of the program (http or https) shown by About; empty: none")
set(IRT_SUPPORT_URL "" CACHE STRING
    "Address for problems and suggestions (mailto, http or https) shown by About and Help; empty: the manual")
# One source file takes them, so that changing one rebuilds that file alone.
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/shell/HelpAddresses.cpp
  TARGET_DIRECTORY irt_app_shell
  PROPERTIES COMPILE_DEFINITIONS "IRT_HOMEPAGE_URL=\"${IRT_HOMEPAGE_URL}\";IRT_SUPPORT_URL=\"${IRT_SUPPORT_URL}\"")

file(GLOB_RECURSE irt_manual_files CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/docs/manual
  ${CMAKE_SOURCE_DIR}/docs/manual/*.html ${CMAKE_SOURCE_DIR}/docs/manual/*.css ${CMAKE_SOURCE_DIR}/docs/manual/*.png
  ${CMAKE_SOURCE_DIR}/docs/manual/*.svg)
set(irt_built_manual_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/manual)
set(irt_manual_outputs "")
foreach(file ${irt_manual_files})
  get_filename_component(dir ${file} DIRECTORY)
  add_custom_command(OUTPUT ${irt_built_manual_dir}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${irt_built_manual_dir}/${dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/docs/manual/${file}
            ${irt_built_manual_dir}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/manual/${file}
    COMMENT "Manual page ${file} beside the programs")
  list(APPEND irt_manual_outputs ${irt_built_manual_dir}/${file})
  install(FILES ${CMAKE_SOURCE_DIR}/docs/manual/${file} DESTINATION share/irthermo/manual/${dir})
endforeach()
add_custom_target(irt_manual_files ALL DEPENDS ${irt_manual_outputs})
add_dependencies(irthermo irt_manual_files)
