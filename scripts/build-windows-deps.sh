#!/usr/bin/env bash
# Builds the libraries the Windows build needs that Debian ships no MinGW
# package of, from the sources Debian's own packages install, into the
# build tree: scripts/build-windows-deps.sh <prefix>. Skipped when the
# prefix is up to date with those sources.
#   GoogleTest  from /usr/src/googletest (libgtest-dev), without GoogleMock,
#               which no Windows test uses
#   fmt         the headers of libfmt-dev, used header-only
set -euo pipefail
prefix=$(realpath -m "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
stamp="$prefix/.built"
sources=(/usr/src/googletest /usr/include/fmt "$here/cmake/mingw-w64.cmake" "$0")
if [ -f "$stamp" ] && [ -z "$(find "${sources[@]}" -newer "$stamp" -print -quit)" ]; then
  exit 0
fi

work="$prefix.work"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include"
cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF > "$work/googletest.log"
cmake --build "$work/googletest" -j "${JOBS:-2}" >> "$work/googletest.log"
cmake --install "$work/googletest" >> "$work/googletest.log"
cp -r /usr/include/fmt "$prefix/include/fmt"
rm -rf "$work"
touch "$stamp"
