#!/usr/bin/env bash
# Writes the end-to-end benchmark's two packages with Info-ZIP zip, each with a kelvor.exe that
# exits at once: OUT_DIR/mixed/kelvor.zip, a product-like tree of a few thousand text, binary and
# media files (bench/make_package.py's), and OUT_DIR/large/kelvor.zip, one file of random bytes,
# stored (zip -0). Settings (environment): BENCH_E2E_MIXED (make_package.py's options, default
# "--scale 0.52 --files 1.5": about 3,000 files, 300 MB unpacked), BENCH_E2E_LARGE_MIB (1024).
#
#   make_end_to_end_packages.sh OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath "$1")

# Packs a tree as DIR/kelvor.zip with the product beside its files, then removes the tree.
pack() {  # TREE PACKAGE_DIR [ZIP_OPTION...]
  local tree=$1 package_dir=$2
  shift 2
  printf '#!/bin/sh\nexit 0\n' >"$tree/kelvor.exe"
  chmod 755 "$tree/kelvor.exe"
  mkdir -p "$package_dir"
  (cd "$tree" && zip -r -q "$@" "$package_dir/kelvor.zip" .)
  rm -rf "$tree"
}

# shellcheck disable=SC2086 # the options are words
python3 "$here/make_package.py" "$out/mixed-tree" --directory ${BENCH_E2E_MIXED:---scale 0.52 --files 1.5}
pack "$out/mixed-tree" "$out/mixed"

mkdir -p "$out/large-tree"
head -c "$((${BENCH_E2E_LARGE_MIB:-1024} << 20))" /dev/urandom >"$out/large-tree/data.bin"
pack "$out/large-tree" "$out/large" -0
