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
# <prefix>/VERSIONS says what each library was built from (its Debian source
# package, version and the SHA-256 of each source file) and is printed at the
# end of every run. The version built is the one the index names; a mirror
# that does not serve it yet falls back to the release's own version, said
# aloud and written beside the library in VERSIONS, never silently.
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

# record NAME: writes NAME's lines of VERSIONS, read from standard input.
record() { cat > "$prefix/.version-$1"; }

# installed_record PACKAGE: a library taken from an installed Debian package:
# its source package and version, and the SHA-256 of the package file as
# apt's index gives it ("-" without the index).
installed_record() {
  local source version file sha
  source=$(dpkg-query -W -f='${source:Package}' "$1")
  version=$(dpkg-query -W -f='${Version}' "$1")
  file="${1}_${version#*:}_$(dpkg-query -W -f='${Architecture}' "$1").deb"
  sha=$(apt-cache show "$1=$version" 2> /dev/null | sed -n 's/^SHA256: //p' || true)
  sha=${sha%%$'\n'*}
  echo "$source $version $file ${sha:--} (installed package $1)"
}

# The libraries in VERSIONS, in build order; zlib comes installed.
print_versions() {
  {
    echo "# The Windows build's libraries: Debian source package, version, file, SHA-256."
    installed_record libz-mingw-w64-dev
    for name in googletest fmtlib libogg libvorbis libpng1.6 freetype libsdl2; do
      cat "$prefix/.version-$name" 2> /dev/null || echo "$name (not built)"
    done
  } > "$prefix/VERSIONS"
  echo "build-windows-deps: $prefix/VERSIONS"
  sed 's/^/  /' "$prefix/VERSIONS"
}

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

# patches_of PACKAGE: our patches to the library's source, in the order
# they are applied (scripts/patches/PACKAGE-*.patch, by name).
patches_of() { compgen -G "$here/scripts/patches/$1-*.patch" | sort || true; }
# answers_file PACKAGE: where the library's known configure answers are kept, if any.
answers_file() { echo "$here/scripts/$1-mingw-w64-checks.cmake"; }

# inputs PACKAGE: the files of ours a library's build reads besides this
# script and the toolchain file.
inputs() {
  local answers
  answers=$(answers_file "$1")
  patches_of "$1"
  if [ -f "$answers" ]; then echo "$answers"; fi
}

# The libraries, in the order they use each other; GoogleTest comes installed.
packages=(googletest fmtlib libogg libvorbis libpng1.6 freetype libsdl2)
missing=()
for p in "${packages[@]}"; do
  mapfile -t own < <(inputs "$p")
  if [ "$p" = googletest ]; then own+=(/usr/src/googletest); fi
  up_to_date "$p" "${own[@]}" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  rm -rf "$work"
  print_versions
  exit 0
fi

apt_dir="$prefix.apt"
apt_options=(-o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
             -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)" -qq)

# source_dir PACKAGE: fetches and unpacks the version of PACKAGE the index
# names, or the release's own when the mirror does not serve that one yet,
# and records what it fetched.
source_dir() {
  local p=$1 dir="$apt_dir/sources/$1" named fetched note=""
  rm -rf "$dir" && mkdir -p "$dir"
  named=$(apt-get "${apt_options[@]}" source --print-uris --only-source "$p" | sed -n "s/^'[^']*' ${p}_\(.*\)\.dsc .*/\1/p")
  if ! (cd "$dir" && apt-get "${apt_options[@]}" source --only-source "$p" >> "$work/apt.log" 2>&1); then
    rm -rf "$dir" && mkdir -p "$dir"
    (cd "$dir" && apt-get "${apt_options[@]}" source --only-source "$p/bookworm" >> "$work/apt.log" 2>&1) ||
      { tail -n 20 "$work/apt.log" >&2; echo "build-windows-deps: no source of $p" >&2; exit 1; }
    note=" (fallback: the index names ${named:-another version}, which the mirror did not serve)"
  fi
  fetched=$(sed -n 's/^Version: //p' "$dir"/*.dsc)
  if [ -n "$note" ]; then
    echo "build-windows-deps: the mirror does not serve $p ${named:-?}, which its index names;" \
         "building the release's $fetched instead (recorded in VERSIONS)" >&2
  fi
  (cd "$dir" && for file in *.dsc *.tar.*; do echo "$p $fetched $file $(sha256sum "$file" | cut -d' ' -f1)$note"; done) \
    > "$work/$p.version"
}

# fetch_sources: the Debian sources of the missing libraries but GoogleTest.
fetch_sources() {
  local sources=() p
  for p in "${missing[@]}"; do [ "$p" = googletest ] || sources+=("$p"); done
  [ ${#sources[@]} -gt 0 ] || return 0
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  cat > "$apt_dir/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
  echo "build-windows-deps: fetching the Debian sources of ${sources[*]}"
  apt-get "${apt_options[@]}" update > "$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
  for p in "${sources[@]}"; do source_dir "$p"; done
}

# answers_fit PACKAGE SOURCE_DIR: whether the library's configure answers
# (scripts/PACKAGE-mingw-w64-checks.cmake, where we keep them) were taken
# from this version of it and this toolchain, as their header line says; if
# not, the library configures from scratch, and says so. A configure's checks
# compile and link one small program each, one at a time: for SDL2 and libogg
# they cost more than compiling the library.
answers_fit() {
  local answers here_now
  answers=$(answers_file "$1")
  [ -f "$answers" ] || return 1
  here_now="# toolchain: $1 $(sed -n 's/^Version: //p' "$2"/../*.dsc)"
  here_now+=" $(dpkg-query -W -f='${Package}=${Version} ' gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev \
                binutils-mingw-w64-x86-64 cmake 2> /dev/null | sed 's/ $//')"
  grep -qxF -- "$here_now" "$answers" && return 0
  echo "build-windows-deps: $answers was taken from another $1 or toolchain; $1 configures from scratch" >&2
  return 1
}

# build_package PACKAGE: builds one library from its unpacked source (from
# the installed one for GoogleTest), then records and stamps it.
build_package() {
  local p=$1 started=$SECONDS src patch patches preload=()
  src=$(find "$apt_dir/sources/$p" -mindepth 1 -maxdepth 1 -type d -print -quit 2> /dev/null || true)
  if [ -n "$src" ]; then
    mapfile -t patches < <(patches_of "$p")
    for patch in "${patches[@]}"; do
      patch -d "$src" -p1 --fuzz=0 -s < "$patch"
    done
    if answers_fit "$p" "$src"; then preload=(-C "$(answers_file "$p")"); fi
  fi
  case $p in
    googletest)
      # Python runs only GoogleTest's own tests, which are not built.
      cmake_build googletest /usr/src/googletest -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_Python=ON -DCMAKE_DISABLE_FIND_PACKAGE_PythonInterp=ON
      installed_record googletest > "$work/$p.version" ;;
    fmtlib)
      # Compiled once as a library: header-only, every file of ours would
      # compile fmt's formatting again.
      cmake_build fmt "$src" -DFMT_DOC=OFF -DFMT_TEST=OFF -DFMT_FUZZ=OFF -DFMT_INSTALL=ON ;;
    libogg)
      cmake_build libogg "$src" "${preload[@]}" -DINSTALL_DOCS=OFF ;;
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
      # and game controllers; no renderer, OpenGL or Vulkan, no haptic, power,
      # locale, sensor, file-system or URL back ends, no virtual joysticks, no
      # disk or offscreen drivers, no SDL2main and no test programs: nothing of
      # ours calls them.
      cmake_build sdl2 "$src" "${preload[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF \
        -DSDL_RENDER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER_D3D=OFF \
        -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_LOCALE=OFF -DSDL_HAPTIC=OFF -DSDL_FILESYSTEM=OFF -DSDL_MISC=OFF \
        -DSDL_VIRTUAL_JOYSTICK=OFF -DSDL_DISKAUDIO=OFF -DSDL_OFFSCREEN=OFF -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_CCACHE=OFF ;;
  esac
  record "$p" < "$work/$p.version"
  rm -rf "${apt_dir:?}/sources/$p"
  built "$p"
  echo "build-windows-deps: built $p in $((SECONDS - started)) s"
}

# GoogleTest, which needs no download, builds while the others' sources
# download. Then two lanes at once: SDL2, the longest, beside the others in
# the order they use each other, so that one library's configure step (a long
# run of small checks, one at a time) overlaps another's compiling.
lane() { for p in "$@"; do build_package "$p"; done; }
gtest=0
if [ "${missing[0]}" = googletest ]; then lane googletest & gtest=$!; fi
if ! (fetch_sources); then
  [ "$gtest" -eq 0 ] || wait "$gtest" || true
  exit 1
fi
rest=()
sdl=0
others=0
for p in "${missing[@]}"; do [ "$p" = libsdl2 ] || [ "$p" = googletest ] || rest+=("$p"); done
if [[ " ${missing[*]} " == *" libsdl2 "* ]]; then lane libsdl2 & sdl=$!; fi
if [ ${#rest[@]} -gt 0 ]; then lane "${rest[@]}" & others=$!; fi
status=0
for job in "$gtest" "$others" "$sdl"; do
  [ "$job" -eq 0 ] || wait "$job" || status=1
done
[ $status -eq 0 ] || exit 1
rm -rf "$work"
print_versions
