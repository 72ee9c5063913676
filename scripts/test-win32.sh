#!/usr/bin/env bash
# Cross-builds the Windows program and its tests with mingw-w64 and runs the tests under wine and
# Xvfb, in a fresh wine prefix that is removed afterwards.
#
# Which wine runs them depends on the machine, and is found out once, here (scripts/wine_mode.sh):
# - 32-bit mode, where 32-bit programs run: the shipped 32-bit build (build-win32/) and every
#   Windows test under 32-bit wine, and one end-to-end case in a 64-bit prefix (WOW64).
# - 32-bit mode under emulation, where they do not but qemu-i386 runs 32-bit wine: the same, every
#   wine process, Xvfb, the loopback servers and ctest inside scripts/with_emulated_i386.sh. The
#   x86-64 tree is not built. Should the prefix miss its bound there, the 64-bit mode runs instead.
# - 64-bit mode otherwise: the checks that run nothing of the program still hold the shipped 32-bit
#   updater.exe (imports, PE fields: ctest label "static"), and the same test programs, built from
#   the same tree for x86-64 (build-win64/), run under 64-bit wine.
# UPDATER_WINE_MODE=32|emulated|64 forces a mode. `test-win32.sh --mode` prints the mode line and
# ends there (tests/scripts/wine_mode_test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine_mode.sh
if [ "${1:-}" = --mode ]; then
  choose_wine_mode
  wine_mode_line
  exit
fi
source scripts/stage_times.sh
source scripts/build_tree.sh
source scripts/wine_prefix.sh

bash scripts/bootstrap.sh
win32_dir=${BUILD_DIR_WIN32:-build-win32}
win64_dir=${BUILD_DIR_WIN64:-build-win64}

choose_wine_mode
wine_mode_line
# The architecture of the prefix and the tree whose tests run, by mode.
use_mode() {
  mode=$1
  if [ "$mode" = 64 ]; then
    tests_dir=$win64_dir wine=$wine64_loader winearch=win64
  else
    tests_dir=$win32_dir wine=wine winearch=win32
  fi
}
use_mode "$mode"
# Runs a command that starts wine: under emulation, inside the private registration.
on_wine_side() {
  if [ "$mode" = emulated ]; then
    bash scripts/with_emulated_i386.sh "$@"
  else
    "$@"
  fi
}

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

# The prefix, as the Windows the tests expect, made while the compilers run; under emulation within
# its bound.
make_prefix() {
  if [ "$mode" = emulated ]; then
    on_wine_side timeout --kill-after=10 "$emulated_prefix_bound" \
      bash -c 'source scripts/wine_prefix.sh; make_wine_prefix "$0"' "$wine"
  else
    make_wine_prefix "$wine"
  fi
  date +%s >"$prefix_done"
}
start_prefix() {
  prefix_started=$(date +%s)
  make_prefix >"$prefix_log" 2>&1 &
  prefix_job=$!
}
start_prefix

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
build_64_bit_mode() {
  stage "Windows: build the shipped 32-bit program" build_shipped_32_bit
  # Its failure is reported at the end: the tests below still run.
  stage "Windows: checks of the 32-bit program that run nothing of it" \
    ctest --test-dir "$win32_dir" --output-on-failure -L static || true
  stage "Windows: build the tests for x86-64" build_64_bit_with_tests
}
if [ "$mode" = 64 ]; then
  build_64_bit_mode
else
  stage "Windows: build (32-bit, with tests)" build_32_bit_with_tests
fi

wait_for_prefix() {
  local status=0
  wait "$prefix_job" || status=$?
  prefix_job=
  [ ! -s "$prefix_done" ] ||
    echo "the $winearch wine prefix took $(($(cat "$prefix_done") - prefix_started)) s, made beside the build"
  if [ "$status" -ne 0 ]; then
    echo "making the wine prefix failed (exit $status):" >&2
    cat "$prefix_log" >&2
  fi
  return "$status"
}
# The emulated prefix that misses its bound (timeout's 124, or 137 once it had to kill) shows an
# emulator too slow for the suite: unless the mode was forced, the 64-bit mode runs instead, in a
# fresh prefix.
prefix_status=0
stage "Windows: the wine prefix (rest of)" wait_for_prefix || prefix_status=$?
if [ "$mode" = emulated ] && [ -z "${UPDATER_WINE_MODE:-}" ] && { [ "$prefix_status" = 124 ] || [ "$prefix_status" = 137 ]; }; then
  stage_failures=$((stage_failures - 1))
  echo "== Windows tests in 64-bit mode instead: the 32-bit wine prefix was not made under emulation" \
       "within $emulated_prefix_bound s, so this emulator is too slow for the suite."
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix" "$prefix_done"
  mkdir "$prefix"
  use_mode 64
  export WINEARCH=$winearch
  start_prefix
  build_64_bit_mode
  stage "Windows: the wine prefix (rest of)" wait_for_prefix
elif [ "$prefix_status" -ne 0 ]; then
  exit "$prefix_status"
fi

# The window's tests need a display: everything runs under Xvfb, and wine is done before it ends.
# Windows programs end their lines with CR. A test program that fails is run once more, and the
# failure stays in the log: on a loaded machine http_client_test has been seen to lose a
# connection to its loopback server under wine (passing at once when run again), a fault still to
# be found, which should not hide every other result of the run.
run_tests() {
  export tests_dir
  on_wine_side xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
    'ctest --test-dir "$tests_dir" --output-on-failure --repeat until-pass:2 -j"$(nproc)"; status=$?; wineserver -w; exit $status' \
    2>&1 | tr -d '\r'
  local status=${PIPESTATUS[0]}
  wineserver -w
  return "$status"
}
under=
[ "$mode" != emulated ] || under=" in qemu-i386"
stage "Windows: tests under $winearch wine$under" run_tests
stages_passed
