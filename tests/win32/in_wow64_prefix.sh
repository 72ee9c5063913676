#!/usr/bin/env bash
# Runs a command (a 32-bit Windows test under wine) in a fresh 64-bit wine prefix, where 32-bit
# programs run as on 64-bit Windows (WOW64), with UPDATER_TEST_WOW64 set so the test can expect it.
# The prefix is made first and removed however the command ends.
# Usage: in_wow64_prefix.sh COMMAND...
set -uo pipefail
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND..." >&2
  exit 2
fi

prefix=$(mktemp -d "${TMPDIR:-/tmp}/updater-wine64-XXXXXX")
cleanup() {
  # The prefix's server must be gone before its directory is.
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null
  rm -rf "$prefix"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEPREFIX="$prefix" WINEARCH=win64 UPDATER_TEST_WOW64=1
# Debian installs wine64 outside PATH.
/usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1 || { echo "the 64-bit wine prefix could not be made" >&2; exit 1; }
wineserver -w
"$@"
