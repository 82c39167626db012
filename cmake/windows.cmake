# The Windows build (cmake/mingw-w64.cmake as the toolchain, the libraries of
# scripts/build-windows-deps.sh in QARTO_WINDOWS_DEPS): the modules whose
# Windows side exists, each with its test program, run by CTest under Wine.
# Every program is linked statically, one file with nothing beside it.
set(QARTO_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Where build-windows-deps.sh installed its libraries")
list(APPEND CMAKE_FIND_ROOT_PATH ${QARTO_WINDOWS_DEPS})

# Windows 10's interfaces, in their wide-character forms.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
add_link_options(-static)

# Debian ships fmt's headers, not a MinGW library: fmt is used header-only.
add_library(qarto_fmt INTERFACE)
target_compile_definitions(qarto_fmt INTERFACE FMT_HEADER_ONLY)
target_include_directories(qarto_fmt SYSTEM INTERFACE ${QARTO_WINDOWS_DEPS}/include)
add_library(fmt::fmt ALIAS qarto_fmt)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

include(cmake/modules.cmake)
add_module(qartore core LIBS Threads::Threads)
add_module(qartore console DEPS qartore/core)
add_module(qartore json DEPS qartore/core)
add_module(qarto platform DEPS qartore/core LIBS bcrypt shell32 ole32 uuid)
add_module(qarto persist DEPS qartore/core qartore/json qarto/platform)

# The tests run under Wine, each with a console of its own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh)
enable_testing()
set(QARTO_WINDOWS_TESTS qartore/core qartore/console qarto/platform qarto/persist)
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

# End to end: qarto.exe in Wine's console plays the attract loop and quits.
if(TARGET qarto)
  add_test(NAME qarto_exe_terminal COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/wine-terminal-check.sh $<TARGET_FILE:qarto>)
else()
  add_test(NAME qarto_exe_terminal COMMAND sh -c "echo 'skipped: qarto.exe is not linked in this build yet'; exit 77")
endif()
set_tests_properties(qarto_exe_terminal PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
