// Start-up benchmark: from just before the process is forked to its first painted window (offscreen),
// for the updater's own program body and for a minimal Qt window built the same way. Rounds
// alternate which one goes first; one unmeasured start of each warms the file cache.
//
//   startup_bench [--rounds R]     (default 21)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/statistics.h"

namespace {

const std::vector<std::string> kEnvironment = {"QT_QPA_PLATFORM=offscreen"};

// Milliseconds from the fork to the paint the program reports.
double TimeToFirstPaint(const char* program) {
  const auto result = bench::RunChild({program}, {}, kEnvironment);
  const long long painted = std::atoll(result.output.c_str());
  if (result.exit_code != 0 || painted <= result.start_ns) {
    std::fprintf(stderr, "%s did not report a painted window (exit %d)\n", program, result.exit_code);
    std::exit(1);
  }
  return static_cast<double>(painted - result.start_ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 21;
  if (argc == 3 && std::string(argv[1]) == "--rounds") rounds = std::atoi(argv[2]);
  const char* programs[2] = {UPDATER_FIRST_PAINT, MINIMAL_FIRST_PAINT};
  for (const char* program : programs) TimeToFirstPaint(program);

  bench::Series updater{"updater window (ms)", {}}, minimal{"minimal Qt window (ms)", {}};
  for (int round = 0; round < rounds; ++round) {
    const bool updater_first = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      const bool is_updater = (turn == 0) == updater_first;
      (is_updater ? updater : minimal).values.push_back(TimeToFirstPaint(programs[is_updater ? 0 : 1]));
    }
  }
  std::printf("Start-up to first painted window (offscreen), %d rounds, alternating\n", rounds);
  std::printf("%s\n%s\n", bench::Row(updater, "ms", 1).c_str(), bench::Row(minimal, "ms", 1).c_str());
  const double ratio = updater.Median() / minimal.Median();
  std::printf("  ratio updater/minimal: %.3f (goal <= 1.2: %s)\n", ratio, ratio <= 1.2 ? "met" : "MISSED");
  return 0;
}
