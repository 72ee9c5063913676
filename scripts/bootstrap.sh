#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Quick when everything is there already: apt-get runs only for what is missing.
set -euo pipefail

packages=(
  # build
  cmake g++ make ninja-build pkg-config
  # engine
  zlib1g-dev libdeflate-dev libcurl4-openssl-dev libgcrypt20-dev libpsl-dev libidn2-dev
  # kelvor-sign pack: writes the package's ZIP archive
  libzip-dev
  # window
  qt6-base-dev libgl-dev fonts-noto-cjk
  # the Windows build (cmake/mingw-w64.cmake: 32-bit for Windows XP SP3 and later, win32 thread
  # model; the 64-bit compiler serves the 64-bit option) and its tests under 32-bit wine (wine32
  # is an i386 package, see below) and in a 64-bit prefix (wine64); fonts-wine's Tahoma is the
  # window's font in both front-ends
  g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 libz-mingw-w64-dev libgcrypt-mingw-w64-dev
  wine wine32:i386 wine64 fonts-wine
  # tests and demo
  libgtest-dev openssl python3 zip unzip libarchive-tools xvfb xauth x11-apps imagemagick libx11-dev
  # the HTTP client's tests: a real proxy, and the C library's locale sources for an 8-bit locale
  tinyproxy locales
  # the end-to-end benchmark (bench/run.sh endtoend): a real web server serving the packages, and
  # the system-call trace that splits the updater's time into its phases
  nginx-light strace
  # fuzzing (scripts/fuzz.sh)
  clang-14 libclang-rt-14-dev
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
# wine32 is an i386 package: the architecture must be known before the package lists are read
# (the update below reads them whenever something is missing).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "bootstrap: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # nginx and tinyproxy are servers the benchmarks and tests start themselves, on 127.0.0.1 only;
  # their packages would also start system services listening on every address. Debian's
  # policy-rc.d convention (exit 101) keeps any service from starting during this install.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo_cmd[@]}" tee "$policy" >/dev/null
    "${sudo_cmd[@]}" chmod 755 "$policy"
    trap '"${sudo_cmd[@]}" rm -f "$policy"' EXIT
  fi
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# 32-bit wine under user-mode emulation, for the Windows tests on kernels that run no 32-bit program
# (scripts/wine_mode.sh): qemu-i386 10 or later. Debian 12's own 7.2 is too slow for wine, so on 12
# it comes from bookworm-backports. Without recommends, so that no binfmt registration comes with it:
# the tests register the emulator in a namespace of their own, never for the whole machine. A
# failure here is no failure of the bootstrap: the Windows tests then run in another mode and say so.
qemu_major=$( (qemu-i386 --version 2>/dev/null || true) | sed -n '1s/^qemu-i386 version \([0-9]*\).*/\1/p')
if [ "${qemu_major:-0}" -lt 10 ]; then
  export DEBIAN_FRONTEND=noninteractive
  release=()
  if [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ]; then
    backports=/etc/apt/sources.list.d/bookworm-backports.sources
    if [ ! -e "$backports" ]; then
      printf '%s\n' 'Types: deb' 'URIs: http://deb.debian.org/debian' 'Suites: bookworm-backports' \
        'Components: main' 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg' |
        "${sudo_cmd[@]}" tee "$backports" >/dev/null
    fi
    release=(-t bookworm-backports)
  fi
  if ! { "${sudo_cmd[@]}" apt-get update -qq &&
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${release[@]}" qemu-user >/dev/null; }; then
    echo "bootstrap: qemu-user 10 or later could not be installed${release:+ from bookworm-backports}" >&2
  fi
fi
