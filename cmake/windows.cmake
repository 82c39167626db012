# The Windows build (cmake/mingw-w64.cmake as the toolchain, the libraries of
# scripts/build-windows-deps.sh in QARTO_WINDOWS_DEPS): every module of the
# engine and the game, qarto.exe, and the test programs of the modules with a
# Windows side, run by CTest under Wine. Every program is linked statically,
# one file with nothing beside it. The libraries are built only as far as a
# program needs them.
set(QARTO_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where build-windows-deps.sh installed its libraries")
list(APPEND CMAKE_FIND_ROOT_PATH ${QARTO_WINDOWS_DEPS})
# The asset tables are written by the build machine's own tool (a Linux build's).
set(QARTO_HOST_ASSET_TABLE "" CACHE FILEPATH "The build machine's tools/asset_table")
if(NOT EXISTS "${QARTO_HOST_ASSET_TABLE}")
  message(FATAL_ERROR "QARTO_HOST_ASSET_TABLE must name a Linux build's tools/asset_table (make windows passes it)")
endif()
set(QARTO_ASSET_TABLE_TOOL ${QARTO_HOST_ASSET_TABLE})
set(QARTO_ASSET_TABLE_COMMAND ${QARTO_HOST_ASSET_TABLE} --coff)
# So is the programs' icon file, by its tools/icon_build.
get_filename_component(host_tools ${QARTO_HOST_ASSET_TABLE} DIRECTORY)
set(QARTO_HOST_ICON_BUILD ${host_tools}/icon_build CACHE FILEPATH "The build machine's tools/icon_build")

# Windows 10's interfaces, in their wide-character forms. SDL does not take
# over `main`: the programs keep their own entry.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN SDL_MAIN_HANDLED)
add_link_options(-static)

find_package(fmt REQUIRED CONFIG)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(Freetype REQUIRED)
set_property(TARGET Freetype::Freetype APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
# SDL2's own package names its static library SDL2::SDL2 when it is the only one.
find_package(SDL2 REQUIRED CONFIG)
find_package(Vorbis REQUIRED CONFIG)
# The name the modules link libvorbis by, as the Linux build finds it.
add_library(PkgConfig::VORBIS INTERFACE IMPORTED)
target_link_libraries(PkgConfig::VORBIS INTERFACE Vorbis::vorbisfile Vorbis::vorbisenc Vorbis::vorbis)
# The Windows side of qartore/unicode reads tables made from ICU instead of
# ICU (qartore/unicode/properties.hpp): ICU's names stand for nothing here.
foreach(part uc i18n data)
  add_library(ICU::${part} INTERFACE IMPORTED)
endforeach()

# The Windows build is built whole (CI, `make windows`), not edited file by
# file: each module and test program compiles as one combined file, so the
# standard library's, fmt's and our common headers are parsed, and their
# templates compiled, once per module rather than once per eight sources.
set(QARTO_UNITY_BATCH 0 CACHE STRING "Sources per combined file of a module or test program (0: all of them)")
include(cmake/modules.cmake)
include(cmake/asset_table.cmake)
add_subdirectory(qartore EXCLUDE_FROM_ALL)
add_subdirectory(qarto EXCLUDE_FROM_ALL)
target_link_libraries(qarto_platform PUBLIC bcrypt shell32 ole32 uuid)

# qarto.exe starts in the terminal display, which needs its Windows side first.
if(EXISTS ${PROJECT_SOURCE_DIR}/qartore/terminal/display_windows.cpp)
  add_executable(qarto app/main.cpp)
  # What the game's entry includes, not qarto_all: the editor's library is not
  # part of the game, and building it for Windows costs CI minutes.
  target_link_libraries(qarto PRIVATE qarto_game_app qarto_game_resources qarto_input qarto_persist qarto_render
                                      qartore_host qartore_terminal)
else()
  message(STATUS "qarto.exe is left out: the terminal display has no Windows side yet")
endif()
# The editor is no part of the game nor of its tests: only `make windows`
# asks for it, by name.
add_executable(qarto-editor EXCLUDE_FROM_ALL app/editor_main.cpp)
target_link_libraries(qarto-editor PRIVATE qarto_all)

# The tests run under Wine, each with a console of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
enable_testing()
# GoogleTest prints only the tests that fail: Wine's console on a terminal
# redraws around every character written, so a line per passing test cost
# more than the tests themselves (two thirds of qartore_core_tests' CPU time).
set(QARTO_WINE_GTEST_BRIEF GTEST_BRIEF=1)

# Each program's resources (app/windows/): the game's icon in every size
# Explorer shows (made from assets/icons by the build machine's icon_build),
# the manifest, and a version resource with the project's version.
enable_language(RC)
file(GLOB icon_pictures CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/assets/icons/grassy*.png)
set(QARTO_ICON_FILE ${CMAKE_BINARY_DIR}/resources/qarto.ico)
add_custom_command(
  OUTPUT ${QARTO_ICON_FILE}
  COMMAND ${QARTO_HOST_ICON_BUILD} ${PROJECT_SOURCE_DIR}/assets/icons grassy ${QARTO_ICON_FILE}
  DEPENDS ${QARTO_HOST_ICON_BUILD} ${icon_pictures}
  COMMENT "Windows icon from assets/icons"
  VERBATIM)
add_custom_target(windows_icon DEPENDS ${QARTO_ICON_FILE})
# What is copied to a Windows machine: each program without its symbol table
# and debugging sections, in dist/, made whenever the program is linked.
find_program(QARTO_STRIP x86_64-w64-mingw32-strip REQUIRED)
function(qarto_windows_program target description)
  set(QARTO_RC_NAME ${target})
  set(QARTO_RC_DESCRIPTION ${description})
  set(QARTO_RC_ICON ${QARTO_ICON_FILE})
  set(QARTO_RC_MANIFEST ${PROJECT_SOURCE_DIR}/app/windows/qarto.manifest)
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/app/windows/program.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${QARTO_RC_ICON};${QARTO_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${rc})
  add_dependencies(${target} windows_icon)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/dist
    COMMAND ${QARTO_STRIP} -o ${CMAKE_BINARY_DIR}/dist/$<TARGET_FILE_NAME:${target}> $<TARGET_FILE:${target}>
    VERBATIM)
  # Read back from that file by icoutils' wrestool; a program the tests do
  # not build (the editor) is skipped until `make windows` builds it.
  get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
  set(optional)
  if(excluded)
    set(optional --optional)
  endif()
  add_test(NAME ${target}_resources
           COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/windows-resources-check.py ${optional}
                   ${CMAKE_BINARY_DIR}/dist/${target}.exe ${target} "${description}" ${PROJECT_VERSION}
                   ${QARTO_RC_ICON} ${QARTO_RC_MANIFEST})
  set_tests_properties(${target}_resources PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
if(TARGET qarto)
  qarto_windows_program(qarto "qarto, a snake game")
endif()
qarto_windows_program(qarto-editor "qarto's scene editor")

set(QARTO_WINDOWS_TESTS qartore/core qartore/console qartore/unicode qartore/terminal qarto/platform qarto/persist)
foreach(rel ${QARTO_WINDOWS_TESTS})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${rel}/*.cpp)
  qarto_keep_side(sources)
  qarto_sides_last(sources)
  string(REPLACE "/" "_" name ${rel})
  add_executable(${name}_tests ${sources})
  # Combined, as the Linux test programs are; the files that include
  # windows.h last, as a module's sides are.
  set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ${QARTO_UNITY} UNITY_BUILD_BATCH_SIZE ${QARTO_UNITY_BATCH})
  target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE QARTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One test per program: Wine starts slowly, and a program's tests share the start.
  add_test(NAME ${name}_tests COMMAND ${name}_tests)
  set_tests_properties(${name}_tests PROPERTIES TIMEOUT 300 ENVIRONMENT ${QARTO_WINE_GTEST_BRIEF})
endforeach()
# The terminal decoder's captured fixture is JSON.
target_link_libraries(qartore_terminal_tests PRIVATE qartore_json)

# The converter's run through CreateProcessW, with a stand-in converter built
# beside the test program (the module's other tests drive a POSIX shell script).
# Only the module's converter files are compiled for it, with the module's
# flags: the rest of the import and the glyph conversion under it, which
# nothing else here uses, cost CI half a minute of compiling for no test.
add_executable(converter_stand_in tests/qartore/sprite_import/converter_stand_in_windows.cpp)
target_link_options(converter_stand_in PRIVATE -municode)
add_library(qartore_sprite_import_converter OBJECT qartore/sprite_import/chafa.cpp
                                                   qartore/sprite_import/chafa_windows.cpp)
set_target_properties(qartore_sprite_import_converter PROPERTIES UNITY_BUILD ${QARTO_UNITY} UNITY_BUILD_BATCH_SIZE ${QARTO_UNITY_BATCH})
target_link_libraries(qartore_sprite_import_converter PUBLIC qartore_core qartore_render qartore_sprite_convert)
add_executable(qartore_sprite_import_tests tests/qartore/sprite_import/command_line_test.cpp
                                           tests/qartore/sprite_import/converter_run_windows_test.cpp)
set_target_properties(qartore_sprite_import_tests PROPERTIES UNITY_BUILD ${QARTO_UNITY} UNITY_BUILD_BATCH_SIZE ${QARTO_UNITY_BATCH})
target_link_libraries(qartore_sprite_import_tests PRIVATE qartore_sprite_import_converter GTest::gtest GTest::gtest_main)
add_dependencies(qartore_sprite_import_tests converter_stand_in)
add_test(NAME qartore_sprite_import_tests COMMAND qartore_sprite_import_tests)
set_tests_properties(qartore_sprite_import_tests PROPERTIES TIMEOUT 300 ENVIRONMENT ${QARTO_WINE_GTEST_BRIEF})

# The console path's present timed in Wine's console (Google Benchmark has no
# MinGW build here); CTest runs it briefly so that it cannot rot.
add_executable(console_present_bench bench/console_present_bench_windows.cpp)
target_link_libraries(console_present_bench PRIVATE qartore_terminal)
add_test(NAME console_present_bench_smoke COMMAND console_present_bench 2)

# CI's test programs compile their own code at -O1, as on Linux; the modules
# they test keep the flags they ship with.
if(QARTO_QUICK_CHECKS)
  foreach(rel ${QARTO_WINDOWS_TESTS})
    string(REPLACE "/" "_" name ${rel})
    target_compile_options(${name}_tests PRIVATE -O1)
  endforeach()
  foreach(target converter_stand_in qartore_sprite_import_tests console_present_bench)
    target_compile_options(${target} PRIVATE -O1)
  endforeach()
endif()

# A run of qarto.exe under Wine by one of scripts/, behind a switch; switched
# off, the test is still listed and says how to run it.
function(qarto_exe_test name switch script timeout)
  if(TARGET qarto AND ${switch})
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/${script} $<TARGET_FILE:qarto>)
  else()
    add_test(NAME ${name} COMMAND sh -c "echo 'skipped: -D${switch}=ON runs it'; exit 77")
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
endfunction()

# End to end: qarto.exe in Wine's console plays the attract loop and a game
# and quits; a fresh Wine prefix is made first, within the timeout.
option(QARTO_WINE_END_TO_END "Run qarto.exe in Wine's console as a test" ON)
qarto_exe_test(qarto_exe_terminal QARTO_WINE_END_TO_END wine-terminal-check.sh 600)
# End to end: qarto.exe --windowed under Wine on an X server of its own (and
# a Wine prefix of its own), a game played, then ended by Ctrl+C in its
# console and by closing the window.
option(QARTO_WINE_WINDOW_TEST "Run qarto.exe --windowed under Wine as a test" ON)
qarto_exe_test(qarto_exe_window QARTO_WINE_WINDOW_TEST wine-window-check.sh 240)

# The longest tests start first, so that the parallel run does not end on one
# of them alone (a fresh clone has no timings of earlier runs for CTest).
foreach(test_cost qarto_exe_window:60 qartore_core_tests:45 qartore_console_tests:20 qartore_sprite_import_tests:20
                  qarto_exe_terminal:16 qartore_terminal_tests:15)
  string(REPLACE ":" ";" test_cost ${test_cost})
  list(GET test_cost 0 name)
  list(GET test_cost 1 cost)
  set_tests_properties(${name} PROPERTIES COST ${cost})
endforeach()
