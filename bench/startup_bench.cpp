// Start-up benchmark: from just before the process is forked to its first painted window (offscreen),
// for the updater's own program body, for a minimal Qt window built the same way, and for that
// window with one label (what text costs). Each round starts with a different one; one unmeasured
// start of each warms the file cache. --also adds another first-paint program to the rotation (say
// the updater_first_paint of another build), so two builds meet the same machine side by side.
//
//   startup_bench [--rounds R] [--also PROGRAM]...     (default 21 rounds)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/statistics.h"

namespace {

const std::vector<std::string> kEnvironment = {"QT_QPA_PLATFORM=offscreen"};

// Milliseconds from the fork to the paint the program reports.
double TimeToFirstPaint(const std::vector<std::string>& command) {
  const auto result = bench::RunChild(command, {}, kEnvironment);
  const char* program = command[0].c_str();
  const long long painted = std::atoll(result.output.c_str());
  if (result.exit_code != 0 || painted <= result.start_ns) {
    std::fprintf(stderr, "%s did not report a painted window (exit %d)\n", program, result.exit_code);
    std::exit(1);
  }
  return static_cast<double>(painted - result.start_ns) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  struct Contender {
    std::vector<std::string> command;
    bench::Series series;
  };
  std::vector<Contender> contenders = {
      {{UPDATER_FIRST_PAINT}, {"updater window (ms)", {}}},
      {{MINIMAL_FIRST_PAINT}, {"minimal Qt window (ms)", {}}},
      {{MINIMAL_FIRST_PAINT, "--label"}, {"minimal Qt window + one label (ms)", {}}},
  };
  int rounds = 21;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--also") contenders.push_back({{argv[i + 1]}, {std::string(argv[i + 1]) + " (ms)", {}}});
  }
  for (const auto& contender : contenders) TimeToFirstPaint(contender.command);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
      Contender& contender = contenders[(turn + static_cast<std::size_t>(round)) % contenders.size()];
      contender.series.values.push_back(TimeToFirstPaint(contender.command));
    }
  }
  std::printf("Start-up to first painted window (offscreen), %d rounds, rotating order\n", rounds);
  for (const auto& contender : contenders) std::printf("%s\n", bench::Row(contender.series, "ms", 1).c_str());
  const double updater = contenders[0].series.Median();
  std::printf("  ratio updater/minimal: %.3f\n", updater / contenders[1].series.Median());
  // Any window that shows text pays for the font database once; the goal counts from there.
  const double label = contenders[2].series.Median();
  const double ratio = updater / label;
  std::printf("  ratio updater/minimal with a label: %.3f (goal <= 1.5: %s)\n", ratio,
              ratio <= 1.5 ? "met" : "MISSED");
  for (std::size_t i = 3; i < contenders.size(); ++i)
    std::printf("  ratio %s/minimal with a label: %.3f\n", contenders[i].command[0].c_str(),
                contenders[i].series.Median() / label);
  return 0;
}
