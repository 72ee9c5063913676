#!/usr/bin/env bash
# Cross-builds the Windows program (32-bit) and its tests with mingw-w64 and runs the tests under
# 32-bit wine, in a fresh 32-bit wine prefix that is removed afterwards (one end-to-end case makes
# a 64-bit prefix of its own: tests/win32/in_wow64_prefix.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

TARGET=all bash scripts/build-win32.sh -DUPDATER_WERROR=ON
build_dir=${BUILD_DIR_WIN32:-build-win32}

prefix=$(mktemp -d "${TMPDIR:-/tmp}/updater-wine-XXXXXX")
cleanup() {
  # The prefix's server must be gone before its directory is.
  WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
# A 32-bit prefix, as on 32-bit Windows: the programs under test are 32-bit.
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# wine's HTTP services honour these even for 127.0.0.1.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
wineboot --init >/dev/null 2>&1
# The window's Tahoma: fonts-wine's, with Tahoma's metrics, in the prefix's Fonts folder.
for face in 'Tahoma:tahoma.ttf' 'Tahoma Bold:tahomabd.ttf'; do
  cp "/usr/share/wine/fonts/${face#*:}" "$prefix/drive_c/windows/Fonts/"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "${face%%:*} (TrueType)" \
    /t REG_SZ /d "${face#*:}" /f >/dev/null 2>&1
done
# Tahoma has no Chinese glyphs: link it to an installed CJK font, as a Chinese Windows does (wine
# looks the bold face up by its own name).
for link in 'Tahoma:NotoSansCJK-Regular.ttc' 'Tahoma Bold:NotoSansCJK-Bold.ttc'; do
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "${link%%:*}" \
    /t REG_MULTI_SZ /d "${link#*:},Noto Sans CJK SC" /f >/dev/null 2>&1
done
wineserver -w

# The window's tests need a display: everything runs under Xvfb, and wine is done before it ends.
# Windows programs end their lines with CR.
export build_dir
xvfb-run -a -s "-screen 0 1024x768x24" bash -c \
  'ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"; status=$?; wineserver -w; exit $status' \
  2>&1 | tr -d '\r'
status=${PIPESTATUS[0]}
wineserver -w
exit "$status"
