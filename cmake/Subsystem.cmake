# irt_subsystem(<target> <folder> [EXCLUDE file...])
# Builds the sources of one subsystem folder (and its sub-folders) into a static library.
function(irt_subsystem target folder)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  foreach(ex ${ARG_EXCLUDE})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${folder}/${ex})
  endforeach()
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  if(NOT sources)
    # A folder without sources yet still gives a library, so the links stay declared.
    file(WRITE ${CMAKE_BINARY_DIR}/${target}_empty.cpp "namespace { [[maybe_unused]] int ${target}_empty; }\n")
    set(sources ${CMAKE_BINARY_DIR}/${target}_empty.cpp)
  endif()
  add_library(${target} STATIC ${sources} ${resources})
  set_target_properties(${target} PROPERTIES AUTORCC ON)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::SerialPort Qt6::PrintSupport Qt6::Multimedia
    QCustomPlotQt6::QCustomPlotQt6 PkgConfig::XLSXWRITER)
endfunction()

# irt_tool(<name> <folder>): one program from every source of a folder, if it has any.
function(irt_tool name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  if(sources)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE irt_all)
  endif()
endfunction()
