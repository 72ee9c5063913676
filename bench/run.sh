#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: download, unpacking, start-up. Prints the machine,
# its load before each benchmark, and every figure with its ratio against its reference.
# Not a test and not part of CI. Arguments pick benchmarks (download, unpack, startup; all when
# none). Settings (environment): BENCH_MIB (download size, 1024),
# BENCH_ROUNDS (download and unpacking rounds, 5), BENCH_STARTUP_ROUNDS (21), BENCH_PACKAGE
# (make_package.py's options for the unpacking package, none), BENCH_WORK (where the generated
# package and the unpacked copies go, a new directory under /tmp; removed after).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
command -v curl >/dev/null || { echo "run.sh: curl is needed as the download reference" >&2; exit 1; }

build_dir=${BENCH_BUILD_DIR:-build-bench}
# Warnings stay visible but do not stop this build: GCC 12 reports false -Wrestrict hits in
# libstdc++'s string code at -O3 (GCC bug 105329).
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BENCHMARKS=ON -DBUILD_TESTING=OFF \
  -DUPDATER_WERROR=OFF >/dev/null
cmake --build "$build_dir" -j"$(nproc)" --target download_bench unpack_bench startup_bench >/dev/null

work=$(mktemp -d "${BENCH_WORK:-/tmp}/kelvor-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }
benchmarks=" $* "
wanted() { [ "$benchmarks" = "  " ] || [[ "$benchmarks" == *" $1 "* ]]; }

echo "== Machine"
echo "CPU: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores"
echo "memory: $(free -h | awk '/^Mem:/ {print $2}') total"
echo "kernel: $(uname -sr)"
echo "Qt $(pkg-config --modversion Qt6Core 2>/dev/null || echo '?'), curl $(curl --version | head -1 | cut -d' ' -f2)," \
  "unzip $(unzip -v | head -1 | cut -d' ' -f2), $(bsdtar --version | cut -d' ' -f1-2)"
date -u

if wanted download; then
  echo
  echo "== Download"
  load
  "$build_dir/bench/download_bench" --mib "${BENCH_MIB:-1024}" --rounds "${BENCH_ROUNDS:-5}"
fi

if wanted unpack; then
  echo
  echo "== Unpacking"
  # shellcheck disable=SC2086 # the options are words
  python3 bench/make_package.py "$work/package.zip" ${BENCH_PACKAGE:-}
  load
  "$build_dir/bench/unpack_bench" "$work/package.zip" "$work/unpack" --rounds "${BENCH_ROUNDS:-5}"
  rm -rf "$work/package.zip" "$work/unpack"
fi

if wanted startup; then
  echo
  echo "== Start-up"
  load
  "$build_dir/bench/startup_bench" --rounds "${BENCH_STARTUP_ROUNDS:-21}"
fi
