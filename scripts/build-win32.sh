#!/usr/bin/env bash
# Installs what is missing and cross-builds the Windows program with mingw-w64:
# build-win32/updater.exe, one self-contained 32-bit file for Windows XP SP3 and later, and prints
# where it is. Extra arguments go to the configure step (e.g. -DUPDATER_PUBLISHER_KEY=... or
# -DUPDATER_DEFAULT_BASE_URL=...). TARGET=all also builds the Windows tests.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
build_dir=${BUILD_DIR_WIN32:-build-win32}
cmake -S . -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build_dir" -j"$(nproc)" --target "${TARGET:-updater}"
echo "updater.exe: $(cd "$build_dir" && pwd)/updater.exe"
