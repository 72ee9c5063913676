#!/usr/bin/env bash
# The main job, end to end on this machine: installs what is missing, builds the updater, serves a
# sample package from 127.0.0.1 (paced over a few seconds so the progress can be watched), points
# the built updater at it with sys.ini and runs it in a scratch directory. With a working display
# the window appears there; otherwise it runs under Xvfb and a screenshot is saved mid-download.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/bootstrap.sh
# The demo plays the publisher too: a build of its own carries the demo's public key, and the
# sample package is signed with the matching private key (made once, kept in that build folder).
build_dir=${BUILD_DIR:-build-demo}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target kelvor-sign
signer="$root/$build_dir/tools/kelvor-sign/kelvor-sign"
key="$root/$build_dir/demo-publisher"
[ -e "$key" ] || "$signer" keygen "$key"
cmake -S . -B "$build_dir" -DUPDATER_PUBLISHER_KEY="$(cat "$key.pub")" >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target updater
updater="$root/$build_dir/updater"

scratch=$(mktemp -d /tmp/zarvo-demo.XXXXXX)
work="$scratch/work"
mkdir -p "$work" "$scratch/product/docs"
pids=()
settings="$(dirname "$updater")/sys.ini"
settings_backup="$scratch/sys.ini.before"
[ -e "$settings" ] && cp "$settings" "$settings_backup"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f "$settings"
  [ -e "$settings_backup" ] && cp "$settings_backup" "$settings"
  return 0
}
trap cleanup EXIT

# The sample product: kelvor.exe is a script that records that it ran.
cat > "$scratch/product/kelvor.exe" <<'PRODUCT'
#!/bin/sh
echo "Zarvo started at $(date -u +%H:%M:%S) in $(pwd)" > product-started.txt
PRODUCT
chmod 755 "$scratch/product/kelvor.exe"
echo "Zarvo sample product, version 2" > "$scratch/product/docs/readme.txt"
head -c 3000000 /dev/urandom > "$scratch/product/docs/assets.bin"
# The package of the product folder's contents, signed with the release number kelvor-sign gives by
# default: the UTC date and time of signing, or one above the last it signed with this key.
"$signer" pack "$scratch/product" "$scratch/kelvor.zip" "$key"

python3 scripts/package_server.py "$scratch/kelvor.zip" --prefix /kelvor/ --pace 6 --chunks 60 \
  >"$scratch/server.port" 2>"$scratch/server.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/server.port" ] && break; sleep 0.1; done
port=$(awk '{print $2}' "$scratch/server.port")
printf '[system]\nbaseDownLoadUrl=http://127.0.0.1:%s/kelvor/\n' "$port" > "$settings"
echo "demo: package server on 127.0.0.1:$port, sys.ini at $settings, scratch directory $work"

screenshot=""
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "demo: showing the window on $DISPLAY"
  set +e
  (cd "$work" && "$updater")
  code=$?
  set -e
else
  display_number=99
  while [ -e "/tmp/.X11-unix/X$display_number" ] || [ -e "/tmp/.X$display_number-lock" ]; do
    display_number=$((display_number + 1))
  done
  Xvfb ":$display_number" -screen 0 1280x800x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  pids+=($!)
  export DISPLAY=":$display_number"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  echo "demo: no display here; running under Xvfb on $DISPLAY"
  (cd "$work" && exec "$updater") &
  updater_pid=$!
  sleep 4  # the run starts a second after the window shows; the download takes about six
  screenshot="$scratch/updater-during-download.png"
  import -window root "$screenshot" 2>/dev/null || screenshot=""
  set +e
  wait "$updater_pid"
  code=$?
  set -e
fi

echo
echo "Files unpacked into $work:"
# The updater's lock file and its release record stay in the folder it updated; they are none of
# the package's files.
(cd "$work" && find . -type f ! -name product-started.txt ! -name .kelvor-update.lock ! -name .kelvor-release |
  sort | sed 's/^\.\//  /')
sleep 1
if [ -f "$work/product-started.txt" ]; then
  echo "Product started: yes ($(cat "$work/product-started.txt"))"
else
  echo "Product started: no"
fi
[ -n "$screenshot" ] && echo "Screenshot during the download: $screenshot"
echo "Package signature: signed with $key as release $release, checked by the updater against its built-in key"
if [ -f "$work/.kelvor-release" ]; then
  echo "Release record: $(tail -n 1 "$work/.kelvor-release") in $work/.kelvor-release"
fi
echo "Updater exit code: $code"
