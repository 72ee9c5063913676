#!/usr/bin/env bash
# Pictures of the window's two panels for a person to look at: the Windows program under wine at
# 100 %, 150 % and 200 % (the wine prefix's LogPixels at 96, 144 and 192) and the Linux program
# with Qt's scaling (QT_SCALE_FACTOR 1, 1.5 and 2), all on an Xvfb display of their own. The
# progress panel is taken from the real program during a paced download from 127.0.0.1; the notice
# panel from the Windows program told it runs on XP, and on Linux (where the program never shows
# it) from the window test's picture of it. The Windows program is the shipped 32-bit one where
# this machine runs 32-bit programs, the x86-64 build otherwise.
# Usage: screenshots.sh [OUT_DIR] (default /tmp/zarvo-screenshots); prints every picture.
# UPDATE_DOCS=1 copies them to docs/: the Linux ones at 100 % as window-progress.png and
# window-notice.png, the others as window-PANEL-{qt,wine}-{150,200}.png.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
source scripts/build_tree.sh
source scripts/wine_prefix.sh

out=$(mkdir -p "${1:-/tmp/zarvo-screenshots}" && cd "${1:-/tmp/zarvo-screenshots}" && pwd)
bash scripts/bootstrap.sh
linux_dir=${BUILD_DIR:-build}
configure_tree "$linux_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython3_EXECUTABLE=/usr/bin/python3
cmake --build "$linux_dir" -j"$(nproc)" --target updater window_test
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  windows_dir=${BUILD_DIR_WIN32:-build-win32} wine=/usr/lib/wine/wine winearch=win32 arch=()
else
  windows_dir=${BUILD_DIR_WIN64:-build-win64} wine=/usr/lib/wine/wine64 winearch=win64 arch=(-DUPDATER_WINDOWS_ARCH=x86_64)
fi
configure_tree "$windows_dir" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release "${arch[@]}"
cmake --build "$windows_dir" -j"$(nproc)" --target updater

scratch=$(mktemp -d /tmp/zarvo-screenshots.XXXXXX)
pids=()
cleanup() {
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# wine's HTTP services honour these even for 127.0.0.1.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY

# Xvfb picks a free display itself and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >"$scratch/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$scratch/display")"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

# A package of a few megabytes, sent over twelve seconds: the bar is part way when the picture is taken.
mkdir -p "$scratch/product"
head -c 3000000 /dev/urandom >"$scratch/product/assets.bin"
(cd "$scratch/product" && zip -q "$scratch/kelvor.zip" assets.bin)
python3 scripts/package_server.py "$scratch/kelvor.zip" --prefix /kelvor/ --pace 12 --chunks 120 \
  >"$scratch/server.port" 2>"$scratch/server.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/server.port" ] && break; sleep 0.1; done
port=$(awk '{print $2}' "$scratch/server.port")

# The whole screen, cut to what is not the black background: the borderless window alone.
take() {
  import -window root "$scratch/screen.png"
  convert "$scratch/screen.png" -trim +repage "$out/$1.png"
  echo "$out/$1.png"
}
# Waits until a window of that name is on the screen, then as many seconds more.
when_shown() {
  for _ in $(seq 300); do xwininfo -root -tree | grep -q "$1" && break; sleep 0.1; done
  sleep "$2"
}

# The program in a folder of its own with sys.ini pointing at the package, started in an empty
# current directory: one download, then it quits.
program_dir() {
  local dir=$scratch/$1
  rm -rf "$dir"
  mkdir -p "$dir/bin" "$dir/work"
  cp "$2" "$dir/bin/"
  printf '[system]\r\nbaseDownLoadUrl=http://127.0.0.1:%s/kelvor/\r\n' "$port" >"$dir/bin/sys.ini"
  echo "$dir"
}

for scale in 1:100 1.5:150 2:200; do
  dir=$(program_dir linux "$linux_dir/updater")
  (cd "$dir/work" && QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${scale%%:*} exec "$dir/bin/updater") &
  updater=$!
  when_shown Zarvo 4
  take "qt-progress-${scale#*:}"
  wait "$updater" || true
  UPDATER_SCREENSHOT_DIR=$scratch QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=${scale%%:*} "$linux_dir/tests/window_test" \
    --gtest_filter=WindowTest.TheNoticeReplacesTheProgressPanelAndItsOkButtonEndsTheProgram >/dev/null
  mv "$scratch/notice-panel.png" "$out/qt-notice-${scale#*:}.png"
  echo "$out/qt-notice-${scale#*:}.png"
done

export WINEPREFIX="$scratch/prefix" WINEARCH=$winearch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
make_wine_prefix "$wine" >"$scratch/prefix.log" 2>&1
for dpi in 96:100 144:150 192:200; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "${dpi%%:*}" /f >/dev/null 2>&1
  wineserver -k || true  # the next program reads the DPI afresh
  dir=$(program_dir windows "$windows_dir/updater.exe")
  (cd "$dir/work" && exec "$wine" "$dir/bin/updater.exe") &
  updater=$!
  when_shown Zarvo 4
  take "wine-progress-${dpi#*:}"
  wait "$updater" || true
  # Told it runs on Windows XP, the program shows the notice and waits for its OK.
  "$wine" reg add 'HKCU\Software\Wine\AppDefaults\updater.exe' /v Version /d winxp /f >/dev/null 2>&1
  (cd "$dir/work" && exec "$wine" "$dir/bin/updater.exe") &
  updater=$!
  when_shown Zarvo 3
  take "wine-notice-${dpi#*:}"
  wineserver -k || true
  wait "$updater" || true
  "$wine" reg delete 'HKCU\Software\Wine\AppDefaults\updater.exe' /f >/dev/null 2>&1
done

if [ "${UPDATE_DOCS:-0}" = 1 ]; then
  for panel in progress notice; do
    cp "$out/qt-$panel-100.png" "$root/docs/window-$panel.png"
    for kit in qt wine; do
      for size in 150 200; do
        cp "$out/$kit-$panel-$size.png" "$root/docs/window-$panel-$kit-$size.png"
      done
    done
  done
  echo "docs/window-*.png updated"
fi
