#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; then (unless QUICK=1) the
# Windows build's tests under wine, the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and a short run of every fuzz target (FUZZ_SECONDS each, default 30).
# Every stage prints its duration, and all of them are listed once more at the end. The sanitizer
# tree and the fuzz targets build in the background while the Linux and Windows tests run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage_times.sh
source scripts/build_tree.sh

stage "install what is missing" bash scripts/bootstrap.sh
build_dir=${BUILD_DIR:-build}
# Debian's own interpreter for the test servers: a version manager's shim in PATH costs a second
# at every start.
python=/usr/bin/python3

build_plain() {
  configure_tree "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_WERROR=ON -DPython3_EXECUTABLE=$python
  cmake --build "$build_dir" -j"$(nproc)"
}
stage "Linux: build" build_plain
# A stage whose tests fail is reported at the end; the stages after it still run, so one run
# shows every failure.
test_plain() { stage "Linux: tests" ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)" || true; }
if [ "${QUICK:-0}" = 1 ]; then
  test_plain
  stages_passed
  exit
fi

sanitize_dir=${SANITIZE_BUILD_DIR:-build-sanitize}
build_sanitized() {
  configure_tree "$sanitize_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_SANITIZE=ON -DUPDATER_WERROR=ON \
    -DPython3_EXECUTABLE=$python
  cmake --build "$sanitize_dir" -j"$(nproc)"
}
test_sanitized() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$(pwd)/tests/sanitizers/asan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions=$(pwd)/tests/sanitizers/lsan.supp:print_suppressions=0 \
    ctest --test-dir "$sanitize_dir" --output-on-failure -j"$(nproc)"
}

# The sanitizer tree and the fuzz targets build in the background, at low priority, while the
# Linux and the Windows build's tests run: the loopback servers, wine and the paced answers leave
# the processors mostly idle there, and the Windows build itself keeps its priority.
background_log=$(mktemp "${TMPDIR:-/tmp}/checked-trees-XXXXXX")
build_checked_trees() {
  renice -n 10 -p "$BASHPID" >/dev/null
  build_sanitized && FUZZ_BUILD_ONLY=1 bash scripts/fuzz.sh
}
background_started=$(date +%s)
build_checked_trees >"$background_log" 2>&1 &
background=$!
stop_background() {
  local status=$?
  if [ -n "$background" ]; then
    kill "$background" 2>/dev/null || true
  fi
  rm -f "$background_log"
  stage_summary
  return "$status"
}
trap stop_background EXIT

test_plain
stage "Windows build's tests under wine" bash scripts/test-win32.sh || true

wait_for_checked_trees() {
  local status=0
  wait "$background" || status=$?
  background=
  echo "the sanitizer tree and the fuzz targets built in $(($(date +%s) - background_started)) s in all, in" \
       "the background since the Linux tests started"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$background_log"
  fi
  return "$status"
}
stage "AddressSanitizer and UndefinedBehaviorSanitizer, fuzz targets: build (the rest)" wait_for_checked_trees
stage "AddressSanitizer and UndefinedBehaviorSanitizer: tests" test_sanitized || true

# Two targets at a time, each for half a minute: eleven targets in the three minutes six took at a minute each.
stage "fuzz smoke runs" env FUZZ_JOBS=2 bash scripts/fuzz.sh "${FUZZ_SECONDS:-30}" || true
stages_passed
