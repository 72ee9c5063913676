#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/), makes their seed corpora and runs each
# target for a while. Any crash or broken invariant fails the run; its input is kept in
# build-fuzz/artifacts/. Usage: scripts/fuzz.sh [SECONDS_PER_TARGET (default 60)] [TARGET...]
# FUZZ_JOBS: targets at once (default: one per processor); FUZZ_RUNS: stop a target after that many
# executions if sooner; FUZZ_NICE: the targets' niceness (default 0).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(zip_reading zip_extraction package_signature release_record commit_journal
                                made_directories settings set_cookie location answer_head answer_wire)

build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -DUPDATER_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$(nproc)"
# FUZZ_BUILD_ONLY=1: the targets are built and nothing runs (the test command builds them early).
[ "${FUZZ_BUILD_ONLY:-0}" = 1 ] && exit 0

seeds=$build_dir/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{zip_extraction,settings,set_cookie,location,answer_head,answer_wire} "$build_dir/artifacts"

# Packages from the tests' writer and from Info-ZIP zip (stored, deflated, nested, empty); both
# package targets start from them.
"$build_dir/fuzz/zip_seed_writer" "$seeds/zip_extraction"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/data/levels" "$work/tree/empty"
printf 'MZ binary' >"$work/tree/kelvor.exe"
printf 'kelvor release notes\n%.0s' {1..20} >"$work/tree/data/levels/notes.txt"
: >"$work/tree/data/zero.bin"
(cd "$work/tree" && zip -q -X -r "$work/infozip-deflated.zip" . && zip -q -X -0 -r "$work/infozip-stored.zip" . &&
  zip -q -r "$work/infozip-extra-fields.zip" kelvor.exe data)
cp "$work"/infozip-*.zip "$seeds/zip_extraction/"
cp -r "$seeds/zip_extraction" "$seeds/zip_reading"
# Signed packages, release records, journals and records of made directories from their writers.
"$build_dir/fuzz/record_seed_writer" "$seeds"

# Inputs of the other targets: text seeds (FuzzedDataProvider reads "\" + another character
# as the end of a string, so "\ " separates the fields of one seed).
seed() { printf '%b' "$3" >"$seeds/$1/$2"; }
seed settings plain '\x01[system]\r\nbaseDownLoadUrl=https://update.example/kelvor/\r\n'
seed settings bom '\x01\xef\xbb\xbf; comment\n[ System ]\n  BASEDOWNLOADURL = "http://h/"\n[other]\nx=y\n'
seed settings names '\x00sys\\ key\\ [sys]\nkey=value\nkey=second\n'
seed set_cookie plain 'update.zarvo.example\\ kelvor/\\ sid=abc; Path=/; HttpOnly\\ '
seed set_cookie attributes 'www.example.com\\ a/b\\ id=1; Domain=.example.com; Max-Age=60; Secure\\ x=2; Expires=Wed, 21 Oct 2037 07:28:00 GMT\\ '
seed set_cookie expired 'h\\ \\ id=1; Max-Age=0\\ id=2; Max-Age=-1\\ \x02'
seed location relative 'http://u:p@h:8080/a/b?q\\ ../c\\ //other/x\\ ?only\\ #frag'
seed location absolute 'https://h/\\ http://example.com:81/x\\ ftp://h/\\ /root'
seed answer_head redirect '\x00 http://h/\\ Location\\ /next\\ '
seed answer_head cookies 'a=b; Path=/\\ 12\\ body bytes\\ Basic realm=x'
seed answer_wire ok 'HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=b\r\n\r\nhello'
seed answer_wire chunked 'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n'
seed answer_wire interim 'HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 302 Found\r\nLocation: /x\r\nX-Folded: a\r\n  b\r\n\r\n'
seed answer_wire http10 'HTTP/1.0 404 Not Found\r\n\r\nno such file'

# One target a processor at a time, each for the full time: the targets are single-threaded.
fuzz_target() {
  local target=$1 status=0
  local corpus=$build_dir/corpus/$target
  mkdir -p "$corpus"
  local options=(-max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -print_final_stats=1
                 -artifact_prefix="$build_dir/artifacts/$target-")
  [ -n "${FUZZ_RUNS:-}" ] && options+=(-runs="$FUZZ_RUNS")
  # The two package targets read the same format.
  local dictionary=fuzz/dictionaries/${target/zip_reading/zip_extraction}.dict
  [ -f "$dictionary" ] && options+=(-dict="$dictionary")
  # The committed inputs (tests/data/fuzz/<target>/: a merged corpus, and inputs that once broke
  # the target) are replayed first, then start the run with the fresh seeds.
  local committed=()
  [ -d "tests/data/fuzz/$target" ] && committed=("tests/data/fuzz/$target")
  if ((${#committed[@]})) &&
      ! "$build_dir/fuzz/${target}_fuzzer" "tests/data/fuzz/$target"/* >"$build_dir/$target-replay.log" 2>&1; then
    echo "fuzz: $target fails a committed input; see $build_dir/$target-replay.log"
    status=1
  fi
  if ! nice -n "${FUZZ_NICE:-0}" "$build_dir/fuzz/${target}_fuzzer" "${options[@]}" "$corpus" "$seeds/$target" \
      "${committed[@]}" \
      >"$build_dir/$target.log" 2>&1; then
    echo "fuzz: $target FAILED; see $build_dir/$target.log and $build_dir/artifacts/"
    tail -n 40 "$build_dir/$target.log"
    status=1
  fi
  echo "fuzz: $target ran ${seconds}s: $(grep -E '^stat::number_of_executed_units' "$build_dir/$target.log" || echo 'no stats')"
  return "$status"
}

jobs_at_once=${FUZZ_JOBS:-$(nproc)}
echo "fuzz: ${#targets[@]} targets for ${seconds}s each, $jobs_at_once at a time"
status=0
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs_at_once" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_target "$target" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
exit $status
