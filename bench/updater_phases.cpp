// See updater_phases.h.
#include "bench/updater_phases.h"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string_view>

namespace bench {
namespace {

// A phase starts at the first call, after the previous border, that matches its border.
struct Border {
  const char* phase;
  bool (*starts)(std::string_view call);
};

bool Has(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// With -f, a call another process interrupts is written in two lines, the first of them without
// its result: the borders match on the call's start.
bool OpensPackage(std::string_view call) { return call.starts_with("openat(") && Has(call, "kelvor.zip\""); }

constexpr Border kBorders[] = {
    {"start-up", [](std::string_view) { return true; }},
    {"download",
     [](std::string_view call) { return call.starts_with("connect(") && Has(call, "sa_family=AF_INET"); }},
    {"save", [](std::string_view call) { return OpensPackage(call) && Has(call, "O_CREAT"); }},
    {"unpack", [](std::string_view call) { return OpensPackage(call) && !Has(call, "O_CREAT"); }},
    {"delete and start the product",
     [](std::string_view call) { return call.starts_with("unlink") && Has(call, "kelvor.zip\""); }},
    {"quit", [](std::string_view call) { return call.starts_with("execve(") && Has(call, "kelvor.exe\""); }},
};
constexpr std::size_t kBorderCount = std::size(kBorders);

struct TraceLine {
  long pid = 0;
  double time = 0;
  std::string_view call;
};

// "PID SECONDS.MICROS CALL...", as strace -f -ttt -o writes it.
std::optional<TraceLine> ReadLine(std::string_view line) {
  TraceLine read;
  const std::string text(line);
  char* end = nullptr;
  read.pid = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return std::nullopt;
  char* after_time = nullptr;
  read.time = std::strtod(end, &after_time);
  if (after_time == end) return std::nullopt;
  std::size_t call_start = static_cast<std::size_t>(after_time - text.c_str());
  while (call_start < line.size() && line[call_start] == ' ') ++call_start;
  read.call = line.substr(call_start);
  return read;
}

// The seconds a flush call took (-T writes them last, on the line where the call ends), or 0.
double FlushSeconds(std::string_view call) {
  if (call.starts_with("<... ")) call.remove_prefix(5);
  const std::string_view name = call.substr(0, call.find_first_of("( "));
  if (name != "fsync" && name != "fdatasync" && name != "syncfs") return 0;
  const std::size_t open = call.rfind(" <");
  if (open == std::string_view::npos || !call.ends_with(">")) return 0;
  return std::strtod(std::string(call.substr(open + 2)).c_str(), nullptr);
}

}  // namespace

std::vector<std::string> PhaseTraceCommand(const std::string& log_file) {
  // Only these calls stop the program (seccomp), so the trace costs little beside the opens.
  const std::string calls = "trace=connect,openat,unlink,unlinkat,execve,fsync,fdatasync,syncfs";
  return {"strace", "--seccomp-bpf", "-f", "-q", "-ttt", "-T", "-e", calls, "-o", log_file};
}

std::vector<Phase> PhasesFromTrace(const std::string& log_text) {
  std::optional<double> starts[kBorderCount];
  double flushes[kBorderCount] = {};
  std::optional<double> end;
  std::optional<long> program;
  std::size_t next = 0;
  std::istringstream lines(log_text);
  std::string text;
  while (std::getline(lines, text)) {
    const auto line = ReadLine(text);
    if (!line) continue;
    if (!program) program = line->pid;
    if (line->pid == *program && line->call.starts_with("+++ exited")) end = line->time;
    for (std::size_t border = next; border < kBorderCount; ++border) {
      if (kBorders[border].starts(line->call)) {
        starts[border] = line->time;
        next = border + 1;
        break;
      }
    }
    if (next > 0) flushes[next - 1] += FlushSeconds(line->call);
  }

  std::vector<Phase> phases;
  for (std::size_t border = 0; border < kBorderCount;) {
    if (!starts[border]) {
      ++border;
      continue;
    }
    Phase phase{kBorders[border].phase, 0, flushes[border]};
    std::size_t following = border + 1;
    for (; following < kBorderCount && !starts[following]; ++following) {
      phase.name += std::string(" + ") + kBorders[following].phase;
    }
    const std::optional<double> until = following < kBorderCount ? starts[following] : end;
    if (!until) break;
    phase.seconds = *until - *starts[border];
    phases.push_back(phase);
    border = following;
  }
  return phases;
}

}  // namespace bench
