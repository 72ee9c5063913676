#!/usr/bin/env bash
# Profiles one round of the download benchmark and reports where the updater's CPU time goes while
# its run downloads: perf's cpu-clock samples of the thread between Timer1Timer's entry and return,
# with uprobes on Timer1Timer, the progress handler NetHTTPClient1ReceiveData and Qt's
# QCoreApplication::processEvents marking which samples fall inside the window's event processing
# and inside the handler. Not a test; needs root (uprobes) and perf.
#
#   bench/profile_download.sh [DOWNLOAD_BENCH] [MIB]    (build-bench/bench/download_bench, 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "${1:-build-bench/bench/download_bench}")
mib=${2:-1024}
qtcore=$(ldd "$bench" | awk '/libQt6Core/ {print $3}')
group=download_profile
work=$(mktemp -d)
cleanup() {
  perf probe -q -d "$group:*" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
perf probe -q -d "$group:*" 2>/dev/null || true

# An entry and a return probe at a function's address; prints both tracepoint ids.
probe() {
  local name=$1 file=$2 address=$3
  perf probe -q -x "$file" -a "$group:$name=0x$address"
  perf probe -q -x "$file" -a "$group:${name}_return=0x$address%return"
  echo "$(cat "/sys/kernel/tracing/events/$group/$name/id")" \
    "$(cat "/sys/kernel/tracing/events/$group/${name}_return__return/id")"
}
# The address of the first defined function whose symbol matches a pattern (nm's extra options first).
address() {
  local pattern=$1
  shift
  nm "$@" | awk -v pattern="$pattern" '$2 == "T" && $3 ~ pattern {print $1; exit}'
}
read -r run run_end < <(probe run "$bench" "$(address 'TUpdaterMainFrm11Timer1TimerEv$' "$bench")")
read -r handler handler_end < <(probe handler "$bench" "$(address NetHTTPClient1ReceiveData "$bench")")
read -r events events_end < <(probe events "$qtcore" \
  "$(address '^_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE@' -D "$qtcore")")

# This perf reads probe events by id only (tracepoint/config=ID/); each one counted, not sampled.
tracepoints=()
for id in "$run" "$run_end" "$handler" "$handler_end" "$events" "$events_end"; do
  tracepoints+=(-e "tracepoint/config=$id,period=1/")
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" perf record -q -o "$work/perf.data" \
  -e cpu-clock/freq=2999/ "${tracepoints[@]}" "$bench" --mib "$mib" --rounds 1 | grep -E "MB/s|events"
# Which samples of the run fall inside the handler and inside the event processing.
cat >"$work/share.py" <<'EOF'
import collections, sys
ids = dict(zip(("run", "run_end", "handler", "handler_end", "events", "events_end"), sys.argv[1:]))
kind = {"config=%s," % number: name for name, number in ids.items()}
depth, calls = collections.Counter(), collections.Counter()
samples, libraries, functions = collections.Counter(), collections.Counter(), collections.Counter()
for line in sys.stdin:
    fields = line.split()
    if len(fields) < 4:
        continue
    event = fields[3]
    name = next((n for key, n in kind.items() if key in event), None)
    if name:
        if name.endswith("_end"):
            depth[name[:-4]] = max(0, depth[name[:-4]] - 1)
        else:
            depth[name] += 1
            calls[name] += depth["run"] > 0
        continue
    if "cpu-clock" not in event or depth["run"] == 0:
        continue
    samples["run"] += 1
    samples["handler"] += depth["handler"] > 0
    samples["events"] += depth["events"] > 0
    library = fields[-1].strip("()").rsplit("/", 1)[-1] if fields[-1].startswith("(") else "?"
    libraries[library] += 1
    functions[" ".join(fields[5:])[:90]] += 1
run = samples["run"]
share = lambda count: 100.0 * count / run
print("samples of the run: %d" % run)
print("  in the window's event processing: %.2f%% (%d calls)" % (share(samples["events"]), calls["events"]))
print("  in the progress handler, its event processing included: %.2f%% (%d calls)"
      % (share(samples["handler"]), calls["handler"]))
for library, count in libraries.most_common(6):
    print("  %6.2f%%  %s" % (share(count), library))
for function, count in functions.most_common(8):
    print("  %6.2f%%  %s" % (share(count), function))
EOF
perf script -i "$work/perf.data" -F comm,tid,time,event,ip,sym,dso 2>/dev/null |
  python3 "$work/share.py" "$run" "$run_end" "$handler" "$handler_end" "$events" "$events_end"
