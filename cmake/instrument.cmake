# Instrumented builds, each in a build folder of its own; the normal build has
# neither.
#   QARTO_SANITIZE  AddressSanitizer and UBSan (`make sanitize`); a UBSan
#                   finding stops the program like an ASan one, so the test
#                   that met it fails.
#   QARTO_FUZZ      the same checks plus libFuzzer's coverage (Clang only), for
#                   the fuzz programs under fuzz/.
#   QARTO_PROFILE=generate  GCC's profile counters, for the training run of
#                   profile-guided optimisation (`make profile`).
# and one built from such a profile, QARTO_PROFILE=use (`make build`).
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

# Profile-guided optimisation. A frame of play runs a wide, flat spread of
# code (some 600 KB of it, each instruction a few times) and the loop sleeps
# between frames, so every frame starts with cold caches: what pays is the
# code that runs kept together and apart from the code that does not, and
# inlining chosen by where the time goes, which only a profile tells. The
# profile is of play and the attract loop driven by the frame benchmark
# (the Makefile's `profile`); code it never ran stays optimised as usual
# (-fprofile-partial-training). Each object's profile is named by its path
# below its build folder, so the training build and the optimised one may
# live in different folders, given the same module layout and batches.
set(QARTO_PROFILE "" CACHE STRING "Profile-guided optimisation: generate (the training build), use, or empty")
set(QARTO_PROFILE_DIR "" CACHE PATH "The profile the training run writes and the optimised build reads")
if(QARTO_PROFILE)
  if(NOT QARTO_PROFILE_DIR)
    message(FATAL_ERROR "QARTO_PROFILE needs QARTO_PROFILE_DIR")
  endif()
  set(named_by_path -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  if(QARTO_PROFILE STREQUAL "generate")
    # Atomic counters: the background threads run instrumented code too.
    add_compile_options("$<${instrumented}:-fprofile-generate=${QARTO_PROFILE_DIR};-fprofile-update=atomic;${named_by_path}>")
    add_link_options(-fprofile-generate=${QARTO_PROFILE_DIR})
  elseif(QARTO_PROFILE STREQUAL "use")
    # A source edited since the training run compiles without a profile for
    # the functions that changed; no profile at all is normal for the test
    # programs. The inlining a profile brings makes GCC's flow-based
    # warnings misfire; the build without a profile still reports them.
    add_compile_options("$<${instrumented}:-fprofile-use=${QARTO_PROFILE_DIR};-fprofile-partial-training;${named_by_path};-Wno-missing-profile;-Wno-coverage-mismatch;-Wno-maybe-uninitialized;-Wno-stringop-overflow>")
    # lld keeps the hot and the never-run functions in sections of their own
    # only when asked; GNU ld's default script groups them by itself.
    if(QARTO_HAVE_LLD)
      add_link_options(-Wl,-z,keep-text-section-prefix)
    endif()
  else()
    message(FATAL_ERROR "QARTO_PROFILE is generate, use or empty, not '${QARTO_PROFILE}'")
  endif()
  unset(named_by_path)
endif()
unset(instrumented)
unset(sanitizers)
