# irt_library(<target> <folder> [LINKS lib...])
# One static library from the sources of one layer folder (not its sub-folders), so a ui/ file
# cannot slip into a core library. LINKS are its direct dependencies, all of them lower layers.
function(irt_library target folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  file(GLOB resources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.qrc)
  if(NOT sources)
    message(FATAL_ERROR "${folder} holds no sources for ${target}")
  endif()
  add_library(${target} STATIC ${sources} ${resources})
  if(resources)
    set_target_properties(${target} PROPERTIES AUTORCC ON)
  endif()
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_LINKS})
  irt_unity(${target})
  # A unity build parses the headers once per batch already: a precompiled header would cost
  # more to make than it saves (measured on two cores: 165 s with it, 116 s without).
  if(NOT IRT_UNITY)
    irt_precompile(${target})
  endif()
  set_property(GLOBAL APPEND PROPERTY IRT_LIBRARIES ${target})
endfunction()

# irt_unity(<target>): with IRT_UNITY the target's sources are compiled IRT_UNITY_BATCH at a time
# in one translation unit. Names at file scope (an anonymous namespace's too) must then differ
# between the sources of one target.
function(irt_unity target)
  if(IRT_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${IRT_UNITY_BATCH})
  endif()
endfunction()

# irt_precompile(<target>): the Qt headers nearly every source of the target includes, parsed once
# per target instead of once per source (IRT_PCH=OFF turns it off): the tests, and the libraries
# when they are not built as unity builds. A target that reaches the widgets gets their headers too.
option(IRT_PCH "Precompile the common Qt headers of each target" ON)
set(IRT_PCH_CORE <QString> <QStringList> <QList> <QHash> <QByteArray> <QObject> <QDateTime> <QFile>
    <QDir> <QFileInfo> <QTimer> <functional> <memory> <vector> <algorithm>)
set(IRT_PCH_GUI <QWidget> <QAction> <QLabel> <QPainter> <QApplication> <QMenu> <QPushButton>
    <QVBoxLayout> <QTabWidget>)
function(irt_precompile target)
  if(NOT IRT_PCH)
    return()
  endif()
  get_target_property(all ${target} LINK_LIBRARIES)
  foreach(lib ${all})
    if(TARGET ${lib})
      irt_collect_links(${lib} all)
    endif()
  endforeach()
  if(Qt6::Widgets IN_LIST all)
    target_precompile_headers(${target} PRIVATE ${IRT_PCH_CORE} ${IRT_PCH_GUI})
  else()
    target_precompile_headers(${target} PRIVATE ${IRT_PCH_CORE})
  endif()
endfunction()

# Libraries that may only use Qt Core (plus the few non-widget libraries named in ALLOWED).
set(IRT_GUI_LIBRARIES Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Multimedia
    QCustomPlotQt6::QCustomPlotQt6)

# Every library reachable from target through its link interface.
function(irt_collect_links target out)
  set(seen ${${out}})
  get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  foreach(lib ${links})
    if(NOT lib IN_LIST seen)
      list(APPEND seen ${lib})
      if(TARGET ${lib})
        irt_collect_links(${lib} seen)
      endif()
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# irt_check_no_gui(target... [ALLOW lib...]): stops the configure step when a core library, or
# a program that must run without a window, reaches a widget, chart, print or sound library.
# ALLOW names the few of them a target may use (the command line paints its PDF report with
# Qt Gui, never with widgets).
function(irt_check_no_gui)
  cmake_parse_arguments(ARG "" "" "ALLOW" ${ARGN})
  foreach(target ${ARG_UNPARSED_ARGUMENTS})
    set(all "")
    irt_collect_links(${target} all)
    foreach(gui ${IRT_GUI_LIBRARIES})
      if(gui IN_LIST all AND NOT gui IN_LIST ARG_ALLOW)
        message(FATAL_ERROR "${target} must stay free of widgets, but links ${gui}")
      endif()
    endforeach()
  endforeach()
endfunction()

# irt_tool(<name> <folder> LINKS lib...): one program from every source of a folder.
function(irt_tool name folder)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS})
  irt_unity(${name})
endfunction()
