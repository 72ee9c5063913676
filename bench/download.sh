#!/usr/bin/env bash
# Download benchmark: 256 MiB from a loopback server through the HTTP client and through
# `curl -s -o /dev/null`, alternating, three rounds each; prints MB/s (10^6 bytes per second) of
# each, their ratio and the client's peak resident memory. A third figure, "fill", is the rate of
# merely appending 256 MiB to a fresh in-memory buffer: the floor any in-memory download meets,
# which curl writing to /dev/null never pays.
# Usage: bash bench/download.sh   (from the repository root; builds into ${BUILD_DIR:-build})
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
size=$((256 * 1024 * 1024))
rounds=${ROUNDS:-3}

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target download_bench -j2 >/dev/null

work=$(mktemp -d)
python3 tests/support/http_test_server.py "$work" >"$work/ports.json" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s "$work/ports.json" ]] && break; sleep 0.1; done
port=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["ports"]["http"])' "$work/ports.json")
url="http://127.0.0.1:$port/big?n=$size"

client_total=0 curl_total=0 fill_total=0 peak_kib=0
for round in $(seq "$rounds"); do
  read -r bytes seconds rss_kib < <(no_proxy='*' "$build_dir/bench/download_bench" "$url")
  [[ $bytes -eq $size ]] || { echo "client received $bytes bytes" >&2; exit 1; }
  client=$(python3 -c "print($size / $seconds / 1e6)")
  curl_speed=$(curl -s --noproxy '*' -o /dev/null -w '%{speed_download}' "$url")
  curl_mb=$(python3 -c "print($curl_speed / 1e6)")
  read -r _ fill_seconds _ < <("$build_dir/bench/download_bench" --fill "$size")
  fill=$(python3 -c "print($size / $fill_seconds / 1e6)")
  printf 'round %d: client %8.1f MB/s   curl %8.1f MB/s   fill %8.1f MB/s   client peak RSS %d MiB\n' \
    "$round" "$client" "$curl_mb" "$fill" $((rss_kib / 1024))
  fill_total=$(python3 -c "print($fill_total + $fill)")
  client_total=$(python3 -c "print($client_total + $client)")
  curl_total=$(python3 -c "print($curl_total + $curl_mb)")
  (( rss_kib > peak_kib )) && peak_kib=$rss_kib
done
python3 - "$client_total" "$curl_total" "$rounds" "$peak_kib" "$size" "$fill_total" <<'PY'
import sys
client, curl, rounds, peak_kib, size, fill = (float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3]),
                                              int(sys.argv[4]), int(sys.argv[5]), float(sys.argv[6]))
print("mean: client %.1f MB/s, curl %.1f MB/s, ratio %.2f (goal >= 0.90)" % (client / rounds, curl / rounds, client / curl))
print("mean fill %.1f MB/s; client / fill %.2f" % (fill / rounds, client / fill))
print("client peak RSS %.1f MiB for a %d MiB body (goal <= %d MiB)" % (peak_kib / 1024, size >> 20, (size >> 20) + 32))
PY
