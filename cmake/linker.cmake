# The build links well over a hundred programs (tests, benchmarks, corpus
# replays, tools), most of them against many static libraries with debug
# information. lld links them in about two thirds of the CPU time GNU ld takes,
# so it is used whenever the compiler can find it; without it the build links
# with the system's default linker as before.
option(QARTO_LLD "Link with lld when it is installed" ON)
if(QARTO_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld QARTO_HAVE_LLD)
  if(QARTO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
