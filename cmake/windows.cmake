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
set(QARTO_WINDOWS_TESTS qartore/core qartore/console qartore/unicode qartore/terminal qarto/platform qarto/persist)
foreach(rel ${QARTO_WINDOWS_TESTS})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${rel}/*.cpp)
  qarto_keep_side(sources)
  string(REPLACE "/" "_" name ${rel})
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name}_tests PRIVATE QARTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # One test per program: Wine starts slowly, and a program's tests share the start.
  add_test(NAME ${name}_tests COMMAND ${name}_tests)
  set_tests_properties(${name}_tests PROPERTIES TIMEOUT 300)
endforeach()
# The terminal decoder's captured fixture is JSON.
target_link_libraries(qartore_terminal_tests PRIVATE qartore_json)

# The converter's run through CreateProcessW, with a stand-in converter built
# beside the test program (the module's other tests drive a POSIX shell script).
add_executable(converter_stand_in tests/qartore/sprite_import/converter_stand_in_windows.cpp)
target_link_options(converter_stand_in PRIVATE -municode)
add_executable(qartore_sprite_import_tests tests/qartore/sprite_import/command_line_test.cpp
                                           tests/qartore/sprite_import/converter_run_windows_test.cpp)
target_link_libraries(qartore_sprite_import_tests PRIVATE qartore_sprite_import GTest::gtest GTest::gtest_main)
add_dependencies(qartore_sprite_import_tests converter_stand_in)
add_test(NAME qartore_sprite_import_tests COMMAND qartore_sprite_import_tests)
set_tests_properties(qartore_sprite_import_tests PROPERTIES TIMEOUT 300)

# The console path's present timed in Wine's console (Google Benchmark has no
# MinGW build here); CTest runs it briefly so that it cannot rot.
add_executable(console_present_bench bench/console_present_bench_windows.cpp)
target_link_libraries(console_present_bench PRIVATE qartore_terminal)
add_test(NAME console_present_bench_smoke COMMAND console_present_bench 2)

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
