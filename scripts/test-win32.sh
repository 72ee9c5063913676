#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64 and runs the tests under wine and
# Xvfb, in a fresh wine prefix that is removed afterwards.
#
# Which wine runs them depends on the machine, and is found out once, here, by starting wine's
# 32-bit loader (some kernels of 64-bit machines run no 32-bit program at all):
# - 32-bit mode, where 32-bit programs run: the shipped 32-bit build (build-win32/) and every
#   Windows test under 32-bit wine, and one end-to-end case in a 64-bit prefix (WOW64).
# - 64-bit mode, where they do not: the checks that run nothing of the program still hold the
#   shipped 32-bit updater.exe (imports, PE fields: ctest label "static"), and the same test
#   programs, built from the same tree for x86-64 (build-win64/), run under 64-bit wine.
# UPDATER_WINE_MODE=64 forces the 64-bit mode (=32 the 32-bit one) on a machine that has both.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage_times.sh
source scripts/build_tree.sh
source scripts/wine_prefix.sh

bash scripts/bootstrap.sh
win32_dir=${BUILD_DIR_WIN32:-build-win32}
win64_dir=${BUILD_DIR_WIN64:-build-win64}

wine32_loader=/usr/lib/wine/wine
wine64_loader=/usr/lib/wine/wine64
case "${UPDATER_WINE_MODE:-}" in
  64) mode=64 why="UPDATER_WINE_MODE=64 forces it" ;;
  32) mode=32 why="UPDATER_WINE_MODE=32 forces it" ;;
  "")
    if probe=$("$wine32_loader" --version 2>&1); then
      mode=32 why="this machine runs 32-bit programs (wine's 32-bit loader started: $probe)"
    else
      mode=64 why="this machine runs no 32-bit program (wine's 32-bit loader: ${probe##*: })"
    fi
    ;;
  *)
    echo "UPDATER_WINE_MODE must be 32, 64 or empty, not '$UPDATER_WINE_MODE'" >&2
    exit 2
    ;;
esac
if [ "$mode" = 32 ]; then
  echo "== Windows tests in 32-bit mode: $why. The shipped 32-bit program and every Windows test" \
       "run under 32-bit wine; one end-to-end case also runs in a 64-bit prefix (WOW64)."
  tests_dir=$win32_dir wine=wine winearch=win32
else
  echo "== Windows tests in 64-bit mode: $why. The shipped 32-bit updater.exe is held to its imports" \
       "and PE fields without running it; every Windows test, built for x86-64, runs under 64-bit" \
       "wine; the WOW64 case (a 32-bit program in a 64-bit prefix) needs 32-bit programs and is not run."
  tests_dir=$win64_dir wine=$wine64_loader winearch=win64
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/updater-wine-XXXXXX")
prefix_log=$prefix.log
prefix_done=$prefix.done
prefix_job=
cleanup() {
  [ -z "$prefix_job" ] || wait "$prefix_job" 2>/dev/null || true
  # The prefix's server must be gone before its directory is.
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix" "$prefix_log" "$prefix_done"
}
trap 'cleanup; stage_summary 2>/dev/null || true' EXIT
export WINEPREFIX="$prefix" WINEARCH=$winearch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine's HTTP services honour these even for 127.0.0.1.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# The prefix, as the Windows the tests expect, made while the compilers run.
make_prefix() {
  make_wine_prefix "$wine"
  date +%s >"$prefix_done"
}
prefix_started=$(date +%s)
make_prefix >"$prefix_log" 2>&1 &
prefix_job=$!

configure() {
  local dir=$1
  shift
  configure_tree "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DUPDATER_WERROR=ON "$@"
}
build_32_bit_with_tests() { configure "$win32_dir" && cmake --build "$win32_dir" -j"$(nproc)"; }
build_shipped_32_bit() { configure "$win32_dir" && cmake --build "$win32_dir" -j"$(nproc)" --target updater updater_keyed; }
build_64_bit_with_tests() {
  configure "$win64_dir" -DUPDATER_WINDOWS_ARCH=x86_64 && cmake --build "$win64_dir" -j"$(nproc)"
}
if [ "$mode" = 32 ]; then
  stage "Windows: build (32-bit, with tests)" build_32_bit_with_tests
else
  stage "Windows: build the shipped 32-bit program" build_shipped_32_bit
  # Its failure is reported at the end: the tests below still run.
  stage "Windows: checks of the 32-bit program that run nothing of it" \
    ctest --test-dir "$win32_dir" --output-on-failure -L static || true
  stage "Windows: build the tests for x86-64" build_64_bit_with_tests
fi

wait_for_prefix() {
  local status=0
  wait "$prefix_job" || status=$?
  prefix_job=
  [ ! -s "$prefix_done" ] ||
    echo "the $winearch wine prefix took $(($(cat "$prefix_done") - prefix_started)) s, made beside the build"
  if [ "$status" -ne 0 ]; then
    echo "making the wine prefix failed:" >&2
    cat "$prefix_log" >&2
  fi
  return "$status"
}
stage "Windows: the wine prefix (rest of)" wait_for_prefix

# The window's tests need a display: everything runs under Xvfb, and wine is done before it ends.
# Windows programs end their lines with CR.
run_tests() {
  export tests_dir
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    'ctest --test-dir "$tests_dir" --output-on-failure -j"$(nproc)"; status=$?; wineserver -w; exit $status' \
    2>&1 | tr -d '\r'
  local status=${PIPESTATUS[0]}
  wineserver -w
  return "$status"
}
stage "Windows: tests under $winearch wine" run_tests
stages_passed
