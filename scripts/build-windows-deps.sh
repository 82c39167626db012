#!/usr/bin/env bash
# Builds the libraries the Windows build needs that Debian ships no MinGW
# package of, into the build tree: scripts/build-windows-deps.sh <prefix>.
# Each library is skipped when its stamp is newer than this script and the
# toolchain file; all are static, for one program file with nothing beside it,
# and built with -O2 and no debugging data: only their libraries, no tests,
# documentation or examples, since CI pays for every file compiled here.
#   GoogleTest  from /usr/src/googletest (libgtest-dev), without GoogleMock,
#               which no Windows test uses
#   zlib        libz-mingw-w64-dev (Debian's own MinGW package)
#   fmt, libogg, libvorbis, libpng, FreeType, SDL2
#               from their Debian source packages (apt-get source), fetched
#               with an apt state of their own under <prefix>.apt, so the
#               machine's apt configuration is never touched; apt checks each
#               file against the signed index before dpkg-source unpacks it
set -euo pipefail
prefix=$(realpath -m "$1")
here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/mingw-w64.cmake"
work="$prefix.work"
mkdir -p "$prefix/include" "$work"

# up_to_date NAME [SOURCES...]: whether NAME's stamp is newer than its inputs.
up_to_date() {
  local stamp="$prefix/.built-$1"
  shift
  [ -f "$stamp" ] && [ -z "$(find "$toolchain" "$0" "$@" -newer "$stamp" -print -quit)" ]
}
built() { touch "$prefix/.built-$1"; }

# cmake_build NAME SOURCE_DIR [CMAKE_OPTIONS...]: a static release build installed into the prefix.
cmake_build() {
  local name=$1 source=$2
  shift 2
  local log="$work/$name.log"
  echo "build-windows-deps: building $name"
  if ! { cmake -S "$source" -B "$work/$name-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
           -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
           -DQARTO_WINDOWS_DEPS="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DZLIB_USE_STATIC_LIBS=ON "$@" &&
         cmake --build "$work/$name-build" -j "${JOBS:-2}" &&
         cmake --install "$work/$name-build"; } > "$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "build-windows-deps: $name failed; the whole log is $log" >&2
    exit 1
  fi
  rm -rf "$work/$name-build"
}

if ! up_to_date googletest /usr/src/googletest; then
  cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF
  built googletest
fi
# The Debian source packages, in the order they use each other.
packages=(fmtlib libogg libvorbis libpng1.6 freetype libsdl2)
missing=()
for p in "${packages[@]}"; do up_to_date "$p" || missing+=("$p"); done
if [ ${#missing[@]} -eq 0 ]; then
  rm -rf "$work"
  exit 0
fi

apt_dir="$prefix.apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
             -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" -qq)
echo "build-windows-deps: fetching the Debian sources of ${missing[*]}"
apt-get "${apt_options[@]}" update > "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }

# source PACKAGE: the unpacked source folder of the newest version the mirror
# serves; a security update the mirror lists but cannot serve yet falls back
# to the release's own version.
source_dir() {
  local p=$1 dir="$apt_dir/sources/$1"
  rm -rf "$dir" && mkdir -p "$dir"
  if ! (cd "$dir" && apt-get "${apt_options[@]}" source --only-source "$p" >> "$work/apt.log" 2>&1); then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get "${apt_options[@]}" source --only-source "$p/bookworm" >> "$work/apt.log" 2>&1) ||
      { tail -n 20 "$work/apt.log" >&2; echo "build-windows-deps: no source of $p" >&2; exit 1; }
  fi
  find "$dir" -mindepth 1 -maxdepth 1 -type d -print -quit
}

for p in "${missing[@]}"; do
  src=$(source_dir "$p")
  [ -n "$src" ] || exit 1
  case $p in
    fmtlib)
      # Compiled once as a library: header-only, every file of ours would
      # compile fmt's formatting again.
      cmake_build fmt "$src" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_FUZZ=OFF -DFMT_INSTALL=ON ;;
    libogg)
      cmake_build libogg "$src" -DINSTALL_DOCS=OFF ;;
    libvorbis)
      cmake_build libvorbis "$src" ;;
    libpng1.6)
      cmake_build libpng "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF ;;
    freetype)
      # Our faces are plain outlines read from memory: no PNG bitmaps, no shaping.
      cmake_build freetype "$src" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON \
        -DFT_DISABLE_PNG=ON -DFT_REQUIRE_ZLIB=ON ;;
    libsdl2)
      # The window (GDI framebuffer), audio (WASAPI, DirectSound, winmm), events
      # and game controllers; no renderer, OpenGL or Vulkan, no test programs.
      cmake_build sdl2 "$src" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
        -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF \
        -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_CCACHE=OFF ;;
  esac
  rm -rf "$apt_dir/sources/$p"
  built "$p"
done
rm -rf "$work"
