# What `cmake --install` puts under the prefix, and the files a build tree needs beside its
# programs. An installed program finds its language files and alarm tones in
# <prefix>/share/irthermo beside <prefix>/bin (common/AppPaths.h).

set(IRT_DATA_DESTINATION share/irthermo)

install(TARGETS irthermo irthermo-cli irthermo-sim RUNTIME DESTINATION bin)
# The printing module of `irthermo-cli report`, which the program looks for in ../lib/irthermo.
install(TARGETS irthermo-cli-report LIBRARY DESTINATION lib/irthermo)

file(GLOB irt_language_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/language/*.ini)
install(FILES ${irt_language_files} DESTINATION ${IRT_DATA_DESTINATION}/language)

file(GLOB irt_sound_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/sounds/*.wav)
install(FILES ${irt_sound_files} DESTINATION ${IRT_DATA_DESTINATION})

# Desktop integration: the menu entry, its icon and the .lab file type.
install(FILES ${CMAKE_SOURCE_DIR}/resources/irthermo.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/irthermo.svg DESTINATION share/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/resources/irthermo-lab.xml DESTINATION share/mime/packages)

# A build tree runs portable: the language files lie in bin/language beside the programs.
set(irt_built_language_dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/language)
set(irt_language_stamps "")
foreach(file ${irt_language_files})
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${irt_built_language_dir}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${irt_built_language_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${irt_built_language_dir}/${name}
    DEPENDS ${file}
    COMMENT "Language file ${name} beside the programs")
  list(APPEND irt_language_stamps ${irt_built_language_dir}/${name})
endforeach()
add_custom_target(irt_language_files ALL DEPENDS ${irt_language_stamps})
add_dependencies(irthermo irt_language_files)
