#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Quick when everything is there already: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make pkg-config
  # engine
  zlib1g-dev libcurl4-openssl-dev libgcrypt20-dev
  # window
  qt6-base-dev libgl-dev fonts-noto-cjk
  # the Windows build (cmake/mingw-w64.cmake) and its tests under wine
  g++-mingw-w64-x86-64 libz-mingw-w64-dev libgcrypt-mingw-w64-dev wine wine64
  # tests and demo
  libgtest-dev openssl python3 zip unzip libarchive-tools xvfb xauth x11-apps imagemagick
  # the HTTP client's tests: a real proxy, and the C library's locale sources for an 8-bit locale
  tinyproxy locales
  # fuzzing (scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
