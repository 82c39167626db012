# One static library per module folder: qartore/core -> target qartore_core.
# `add_module(qartore core DEPS ...)` globs the folder's sources; a module
# lists the modules it uses, so a module and its tests build on their own.
# Only the folder's own files count: a folder inside a module's folder is a
# module of its own (qartore/input/terminal -> qartore_input_terminal).
# A module's sources are compiled a few at a time in combined files (CMake's
# unity build), as the test programs' are: the standard library's and fmt's
# headers are then parsed once per batch instead of once per source, which is
# most of what a clean build (and so CI) spends on the libraries. The sources
# of one module therefore share a translation unit: names local to a file
# (anonymous namespaces, static functions, `using namespace` at file scope,
# macros) must be unique within their module. -DQARTO_UNITY=OFF compiles each
# source on its own, which rebuilds less while editing one file;
# -DQARTO_UNITY_BATCH=0 puts all of a module's sources into one file, which
# shows every collision at once; it is also the cheapest clean build (CI's,
# which the Makefile configures so when CI=true), and the dearest rebuild
# after an edit.
option(QARTO_UNITY "Compile each module's and test program's sources in combined batches (a faster clean build)" ON)
set(QARTO_UNITY_BATCH 8 CACHE STRING "Sources per combined file of a module or test program (0: all of them)")
# Modules whose sources must compile one by one (none today): a module whose
# files cannot share a translation unit is named here.
set(QARTO_UNITY_EXCEPT)

# No module uses, even through others, a module that uses it: the configure
# step stops at its end when the modules' uses form a cycle, and names it.
include(${CMAKE_CURRENT_LIST_DIR}/module_cycles.cmake)
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL qarto_check_module_cycles)

macro(qarto_keep_side list)
  if(WIN32)
    list(FILTER ${list} EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER ${list} EXCLUDE REGEX "_windows(_test)?\\.cpp$")
  endif()
endmacro()

# On Windows a module's or test program's Windows sides go last in its
# combined file: windows.h's macros (`near`, `far`, `small`) then reach no
# file but the sides that include it anyway, and the sides are not compiled
# alone, each parsing the common headers again.
macro(qarto_sides_last list)
  set(sides_last ${${list}})
  list(FILTER sides_last INCLUDE REGEX "_windows(_test)?\\.cpp$")
  if(sides_last)
    list(REMOVE_ITEM ${list} ${sides_last})
    list(APPEND ${list} ${sides_last})
  endif()
endmacro()

function(add_module base name)
  cmake_parse_arguments(M "" "" "DEPS;LIBS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${base}/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.S)
  # A module's calls into the system sit in files of one side each:
  # x_posix.cpp is built for POSIX systems, x_windows.cpp for Windows.
  qarto_keep_side(sources)
  if(WIN32)
    qarto_sides_last(sources)
  endif()
  set(target ${base}_${name})
  string(REPLACE "/" "_" target ${target})
  if(sources)
    add_library(${target} STATIC ${sources})
    if(NOT target IN_LIST QARTO_UNITY_EXCEPT)
      set_target_properties(${target} PROPERTIES UNITY_BUILD ${QARTO_UNITY} UNITY_BUILD_BATCH_SIZE ${QARTO_UNITY_BATCH})
      # A system's headers define macros (windows.h's `near`, `far`, `small`)
      # that must not reach the module's other files: its sides compile alone
      # (or last, on Windows).
      if(NOT WIN32)
        set(sides ${sources})
        list(FILTER sides INCLUDE REGEX "_(posix|windows)\\.cpp$")
        set_source_files_properties(${sides} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endif()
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
    qarto_module_uses(${target} ${dep})
  endforeach()
  target_link_libraries(${target} ${scope} fmt::fmt ${M_LIBS})
  set_property(GLOBAL APPEND PROPERTY QARTO_MODULES ${target})
endfunction()
