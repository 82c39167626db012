# One static library per module folder: qartore/core -> target qartore_core.
# `add_module(qartore core DEPS ...)` globs the folder's sources; a module
# lists the modules it uses, so a module and its tests build on their own.
# Only the folder's own files count: a folder inside a module's folder is a
# module of its own (qartore/input/terminal -> qartore_input_terminal).
macro(qarto_keep_side list)
  if(WIN32)
    list(FILTER ${list} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${list} EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
endmacro()

function(add_module base name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${base}/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.S)
  # A module's calls into the system sit in files of one side each:
  # x_posix.cpp is built for POSIX systems, x_windows.cpp for Windows.
  qarto_keep_side(sources)
  set(target ${base}_${name})
  string(REPLACE "/" "_" target ${target})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(scope PUBLIC)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    set(scope INTERFACE)
  endif()
  foreach(dep ${M_DEPS})
    string(REPLACE "/" "_" dep ${dep})
    target_link_libraries(${target} ${scope} ${dep})
  endforeach()
  target_link_libraries(${target} ${scope} fmt::fmt ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY QARTO_MODULES ${target})
endfunction()
