# Instrumented builds, each in a build folder of its own; the normal build has
# neither.
#   QARTO_SANITIZE  AddressSanitizer and UBSan (`make sanitize`); a UBSan
#                   finding stops the program like an ASan one, so the test
#                   that met it fails.
#   QARTO_FUZZ      the same checks plus libFuzzer's coverage (Clang only), for
#                   the fuzz programs under fuzz/.
# The flags are set for the whole build before any target exists, so every
# library is instrumented however it is declared: add_module's modules and
# the tools' own libraries (the sound score reader, the sprite source reader)
# alike. Assembler sources (the asset tables) take none.
option(QARTO_SANITIZE "Build everything with AddressSanitizer and UBSan" OFF)
option(QARTO_FUZZ "Build libFuzzer programs (Clang only) instead of corpus replays" OFF)

set(QARTO_FUZZING OFF)
if(QARTO_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(QARTO_FUZZING ON)
  else()
    message(WARNING "QARTO_FUZZ needs Clang; building the corpus replays instead")
  endif()
endif()

set(instrumented "$<COMPILE_LANGUAGE:C,CXX>")
if(QARTO_SANITIZE OR QARTO_FUZZING)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options("$<${instrumented}:${sanitizers}>")
  add_link_options(${sanitizers})
endif()
if(QARTO_FUZZING)
  add_compile_options("$<${instrumented}:-fsanitize=fuzzer-no-link>")
endif()
unset(instrumented)
unset(sanitizers)
