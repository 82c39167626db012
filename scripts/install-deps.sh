#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, by name.
# Runs apt-get update only when something is missing, never prompts.
set -euo pipefail

packages=(
  build-essential
  cmake
  ninja-build
  lld
  pkg-config
  libfmt-dev
  libicu-dev
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  libncurses-dev
  ncurses-term
  tmux
  libsdl2-dev
  libx11-dev
  libvorbis-dev
  libogg-dev
  libpng-dev
  libfreetype-dev
  fonts-noto-mono
  python3-fonttools
  fonts-noto-core
  fonts-noto-cjk
  fonts-noto-color-emoji
  fonts-dejavu-core
  chafa
  xvfb
  xauth
  xdotool
  g++-mingw-w64-x86-64-posix
  libz-mingw-w64-dev
  dpkg-dev
  wine64
  icoutils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
