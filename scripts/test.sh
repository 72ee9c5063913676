#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test, the Windows ones under wine too.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
# The Windows build's tests under wine (about five minutes on two cores from a clean tree).
bash scripts/test-win32.sh
