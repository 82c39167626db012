# What libogg's configure finds for Debian 12's MinGW-w64 cross compiler, taken
# from a whole configure of the version and toolchain named on the next line.
# scripts/build-windows-deps.sh preloads these answers when that line matches
# this machine, and configures from scratch otherwise: its seventeen header
# and type-size checks cost six times what compiling libogg does.
# Rewrite it from a whole configure's CMakeCache.txt when either changes.
# toolchain: libogg 1.3.5-3 binutils-mingw-w64-x86-64=2.40-2+10.4 cmake=3.25.1-1 gcc-mingw-w64-x86-64-posix=12.2.0-14+deb12u1+25.2+b1 mingw-w64-x86-64-dev=10.0.0-3
foreach(name INCLUDE_INTTYPES_H INCLUDE_STDINT_H INCLUDE_SYS_TYPES_H HAVE_STDDEF_H HAVE_STDINT_H HAVE_SYS_TYPES_H)
  set(${name} 1 CACHE INTERNAL "")
endforeach()
# Each type's size in bytes; u_int16_t and u_int32_t do not exist there.
set(sizes INT16_SIZE 2 UINT16_SIZE 2 INT32_SIZE 4 UINT32_SIZE 4 INT64_SIZE 8 SHORT_SIZE 2 INT_SIZE 4 LONG_SIZE 4
          LONG_LONG_SIZE 8)
while(sizes)
  list(POP_FRONT sizes name bytes)
  set(HAVE_${name} TRUE CACHE INTERNAL "")
  set(${name} ${bytes} CACHE INTERNAL "")
endwhile()
foreach(name U_INT16_SIZE U_INT32_SIZE)
  set(HAVE_${name} FALSE CACHE INTERNAL "")
  set(${name} "" CACHE INTERNAL "")
endforeach()
