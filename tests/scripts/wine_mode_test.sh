#!/usr/bin/env bash
# The Windows tests' choice of mode (scripts/wine_mode.sh), through `scripts/test-win32.sh --mode`,
# which prints the mode line and runs nothing else: each forced mode names itself and why, the
# emulated mode refuses an emulator that is missing or of a version known to be too slow, a mode
# that does not exist is refused, and left to itself the probe takes one of the three and says why.
set -uo pipefail
script="$(dirname "$0")/../../scripts/test-win32.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/wine-mode-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
# An emulator of the release that treats MAP_FIXED_NOREPLACE as a hint.
printf '#!/bin/sh\necho "qemu-i386 version 7.2.0 (Debian 1:7.2+dfsg-7)"\n' >"$work/qemu-7.2"
chmod +x "$work/qemu-7.2"

failures=0
# expect NAME STATUS TEXT [VARIABLE=VALUE...]: the script, with those variables, ends with STATUS and
# its first line of output (the mode line, or the refusal on stderr) starts with TEXT.
expect() {
  local name=$1 status=$2 text=$3 got=0 first
  shift 3
  first=$(env -u UPDATER_WINE_MODE -u QEMU_I386 "$@" bash "$script" --mode 2>&1 | head -n 1; exit "${PIPESTATUS[0]}") ||
    got=$?
  if [ "$got" != "$status" ] || [ "${first#"$text"}" = "$first" ]; then
    echo "FAILED $name: exit $got (expected $status), first line:"
    echo "  $first"
    echo "expected it to start with:"
    echo "  $text"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

expect forced_32 0 "== Windows tests in 32-bit mode: UPDATER_WINE_MODE=32 forces it. The shipped 32-bit" \
  UPDATER_WINE_MODE=32
expect forced_64 0 "== Windows tests in 64-bit mode: UPDATER_WINE_MODE=64 forces it. The shipped 32-bit" \
  UPDATER_WINE_MODE=64
expect forced_emulated_without_emulator 1 \
  "UPDATER_WINE_MODE=emulated forces the 32-bit mode under emulation, but there is no $work/none" \
  UPDATER_WINE_MODE=emulated QEMU_I386="$work/none"
expect forced_emulated_with_qemu_7_2 1 \
  "UPDATER_WINE_MODE=emulated forces the 32-bit mode under emulation, but qemu-i386 7.2.0 is older than 10.0" \
  UPDATER_WINE_MODE=emulated QEMU_I386="$work/qemu-7.2"
expect unknown_mode 2 "UPDATER_WINE_MODE must be 32, emulated, 64 or empty, not '32-bit'" UPDATER_WINE_MODE=32-bit
# The emulator that scripts/bootstrap.sh installs, where it could.
if [ "$(qemu-i386 --version 2>/dev/null | sed -n '1s/^qemu-i386 version \([0-9]*\).*/\1/p')" -ge 10 ] 2>/dev/null; then
  expect forced_emulated 0 \
    "== Windows tests in 32-bit mode under emulation: UPDATER_WINE_MODE=emulated forces it; qemu-i386 1" \
    UPDATER_WINE_MODE=emulated
else
  echo "forced_emulated not run: no qemu-i386 10 or later here"
fi
# Left to itself: the first mode this machine can run, with its reason.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  expect chosen 0 "== Windows tests in 32-bit mode: this machine runs 32-bit programs (wine's 32-bit loader started"
else
  # Under emulation or in 64-bit mode, as the emulator allows; either says the machine's reason.
  expect chosen 0 "== Windows tests in "
  bash "$script" --mode | grep -q "this machine runs no 32-bit program" || {
    echo "FAILED chosen: the mode line does not say that this machine runs no 32-bit program"
    failures=$((failures + 1))
  }
fi
[ "$failures" -eq 0 ]
