#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: download, unpacking, start-up, end to end. Prints
# the machine, its load before each benchmark, and every figure with its ratio against its
# reference. Not a test and not part of CI. Arguments pick benchmarks (download, unpack, startup,
# flush, endtoend; all when none). Settings (environment): BENCH_MIB (download size, 1024),
# BENCH_ROUNDS (download, unpacking and end-to-end rounds, 5), BENCH_STARTUP_ROUNDS (21),
# BENCH_PACKAGE (make_package.py's options for the unpacking package, none), BENCH_E2E_MIXED and
# BENCH_E2E_LARGE_MIB (the end-to-end packages, see bench/make_end_to_end_packages.sh),
# BENCH_E2E_PHASES (1: one more traced updater run per package shows its phases; 0: none),
# BENCH_E2E_OTHERS (other builds of the updater program, space-separated, run beside this one end
# to end),
# BENCH_E2E_PROFILE (a directory: each package's runs are recorded there by perf record, e.g. for
# `perf report -i DIR/mixed.perf.data --comm updater`),
# BENCH_WORK (where the generated packages and the unpacked copies go, a new directory under /tmp;
# removed after).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/bootstrap.sh
command -v curl >/dev/null || { echo "run.sh: curl is needed as the download reference" >&2; exit 1; }

benchmarks=" $* "
wanted() { [ "$benchmarks" = "  " ] || [[ "$benchmarks" == *" $1 "* ]]; }

# Builds targets in a Release configure of the benchmarks: BUILD_DIR TARGET... [-- CMAKE_OPTION...]
# Warnings stay visible but do not stop this build: GCC 12 reports false -Wrestrict hits in
# libstdc++'s string code at -O3 (GCC bug 105329).
build() {
  local dir=$1 targets=() options=()
  shift
  while (($#)) && [ "$1" != -- ]; do targets+=("$1"); shift; done
  (($#)) && shift && options=("$@")
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DUPDATER_BENCHMARKS=ON -DBUILD_TESTING=OFF \
    -DUPDATER_WERROR=OFF "${options[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}" >/dev/null
}

build_dir=${BENCH_BUILD_DIR:-build-bench}
if wanted download || wanted unpack || wanted startup || wanted flush; then
  build "$build_dir" download_bench unpack_bench startup_bench flush_bench
fi
# The end-to-end benchmark times the update itself: its build starts the run at once where the
# program waits a second after its window shows. A build folder of its own keeps that setting away
# from the other benchmarks' programs.
e2e_build_dir=${BENCH_E2E_BUILD_DIR:-build-bench-e2e}
if wanted endtoend; then
  build "$e2e_build_dir" updater end_to_end_bench no_flush -- -DUPDATER_START_DELAY_MS=0
fi

source bench/nginx_server.sh
work=$(mktemp -d "${BENCH_WORK:-/tmp}/kelvor-bench.XXXXXX")
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen

load() { echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"; }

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

if wanted flush; then
  echo
  echo "== Flushing"
  for files in 3000:100:150 1:1048576:1024; do
    IFS=: read -r count kib package_mib <<<"$files"
    load
    "$build_dir/bench/flush_bench" "$work/flush" --files "$count" --kib "$kib" --package-mib "$package_mib" \
      --rounds "${BENCH_ROUNDS:-5}"
  done
fi

if wanted startup; then
  echo
  echo "== Start-up"
  load
  "$build_dir/bench/startup_bench" --rounds "${BENCH_STARTUP_ROUNDS:-21}"
fi

if wanted endtoend; then
  echo
  echo "== End to end"
  echo "nginx $(nginx -v 2>&1 | sed 's/.*nginx\///'), $(zip -v | sed -n 2p | cut -d' ' -f1-4)"
  bash bench/make_end_to_end_packages.sh "$work/www"
  mkdir "$work/nginx"
  nginx_start "$work/www" "$work/nginx"
  phases=()
  [ "${BENCH_E2E_PHASES:-1}" = 1 ] && phases=(--phases)
  profile=()
  others=()
  for other in ${BENCH_E2E_OTHERS:-}; do others+=(--other "$other"); done
  # Each package with the goals for the updater's time as a share of the pipeline's, and of the
  # pipeline followed by sync (0: none).
  for package in mixed:0.5:0 large:0.6:0.5; do
    IFS=: read -r name time_goal sync_goal <<<"$package"
    echo
    load
    if [ -n "${BENCH_E2E_PROFILE:-}" ]; then
      mkdir -p "$BENCH_E2E_PROFILE"
      profile=(perf record -F 499 -g -q -o "$BENCH_E2E_PROFILE/$name.perf.data" --)
    fi
    "${profile[@]}" "$e2e_build_dir/bench/end_to_end_bench" --updater "$e2e_build_dir/updater" \
      --no-flush "$e2e_build_dir/bench/libno_flush.so" "${others[@]}" \
      --base-url "http://127.0.0.1:$nginx_port/$name/" --package "$work/www/$name/kelvor.zip" \
      --work "$work/endtoend" --name "$name" --rounds "${BENCH_ROUNDS:-5}" \
      --time-goal "$time_goal" --sync-goal "$sync_goal" "${phases[@]}"
  done
  load
  nginx_stop
fi
