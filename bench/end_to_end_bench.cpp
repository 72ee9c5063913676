// End-to-end benchmark: one package from a web server through the real updater program (a fresh
// copy in a fresh directory with its sys.ini, offscreen: probe, download, save, unpack, delete,
// start of kelvor.exe, quit) against the shell pipeline curl && unzip && rm in a fresh directory.
// Rounds alternate which one goes first, after one untimed round of each; every result directory
// is checked against the pipeline's first one, then removed. With --phases, one more updater run
// under strace shows where its time goes.
//
//   end_to_end_bench --updater PROGRAM --base-url URL --package FILE --work DIR [--name NAME]
//                    [--rounds R] [--time-goal G] [--timeout S] [--phases]
// FILE is the package the server gives for URL + "kelvor.zip" (for its size); R defaults to 5,
// the goal for the time ratio updater/pipeline to 0.5, the limit of one run to 600 s.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/statistics.h"
#include "bench/updater_phases.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path updater;
  std::string base_url;
  fs::path package;
  fs::path work;
  std::string name = "package";
  int rounds = 5;
  double time_goal = 0.5;
  double timeout_seconds = 600;
  bool phases = false;
};

Options ReadOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--phases") {
      options.phases = true;
      continue;
    }
    if (i + 1 == argc) throw std::invalid_argument("no value for " + option);
    const std::string value = argv[++i];
    if (option == "--updater")
      options.updater = fs::absolute(value);
    else if (option == "--base-url")
      options.base_url = value;
    else if (option == "--package")
      options.package = fs::absolute(value);
    else if (option == "--work")
      options.work = fs::absolute(value);
    else if (option == "--name")
      options.name = value;
    else if (option == "--rounds")
      options.rounds = std::atoi(value.c_str());
    else if (option == "--time-goal")
      options.time_goal = std::atof(value.c_str());
    else if (option == "--timeout")
      options.timeout_seconds = std::atof(value.c_str());
    else
      throw std::invalid_argument("unknown option " + option);
  }
  if (options.updater.empty() || options.base_url.empty() || options.package.empty() ||
      options.work.empty()) {
    throw std::invalid_argument("--updater, --base-url, --package and --work are needed");
  }
  if (options.rounds < 1) throw std::invalid_argument("--rounds needs at least 1");
  return options;
}

// Every regular file under a directory with its size, by its path inside it.
using Listing = std::map<std::string, std::uintmax_t>;

Listing ListFiles(const fs::path& directory) {
  Listing listing;
  for (const auto& entry : fs::recursive_directory_iterator(directory)) {
    if (entry.is_regular_file()) listing[fs::relative(entry.path(), directory).string()] = entry.file_size();
  }
  return listing;
}

std::uintmax_t TotalSize(const Listing& listing) {
  std::uintmax_t total = 0;
  for (const auto& [name, size] : listing) total += size;
  return total;
}

void WriteFile(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One contender's run in its own fresh directory: what it measured and what it left there.
struct Outcome {
  bench::ChildResult child;
  Listing files;
};

class EndToEnd {
 public:
  explicit EndToEnd(Options options) : options_(std::move(options)) {}

  // The updater as an installation has it: the program and its sys.ini in the product's directory,
  // started there. Its own two files are left out of what it unpacked.
  Outcome RunUpdater(const std::vector<std::string>& prefix = {}) {
    const fs::path directory = FreshDirectory("updater");
    const fs::path program = directory / options_.updater.filename();
    fs::copy_file(options_.updater, program);
    WriteFile(directory / "sys.ini", "[system]\nbaseDownLoadUrl=" + options_.base_url + "\n");
    std::vector<std::string> argv = prefix;
    argv.push_back(program.string());
    Outcome outcome = Run(argv, directory, "updater");
    outcome.files.erase(program.filename().string());
    outcome.files.erase("sys.ini");
    return outcome;
  }

  Outcome RunPipeline() {
    const std::string url = options_.base_url + "kelvor.zip";
    const std::string script =
        "curl -s -o kelvor.zip '" + url + "' && unzip -o -q kelvor.zip && rm kelvor.zip";
    Outcome outcome = Run({"sh", "-c", script}, FreshDirectory("pipeline"), "pipeline");
    if (outcome.child.exit_code != 0) throw std::runtime_error("the pipeline failed: " + script);
    return outcome;
  }

  const fs::path& Work() const { return options_.work; }

 private:
  fs::path FreshDirectory(const std::string& name) {
    const fs::path directory = options_.work / name;
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
  }

  // Starts each run with no dirty pages of an earlier one waiting to be written, and removes what
  // it left.
  Outcome Run(const std::vector<std::string>& argv, const fs::path& directory, const char* who) {
    ::sync();
    const std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "no_proxy=127.0.0.1",
                                                  "NO_PROXY=127.0.0.1"};
    Outcome outcome{bench::RunChild(argv, directory.string(), environment, options_.timeout_seconds), {}};
    if (outcome.child.timed_out) {
      throw std::runtime_error(std::string(who) + " still running after " +
                               std::to_string(static_cast<long>(options_.timeout_seconds)) +
                               " s (a message box waiting offscreen?); killed");
    }
    outcome.files = ListFiles(directory);
    fs::remove_all(directory);
    return outcome;
  }

  Options options_;
};

// The outcome, when its directory held just what unzip left; a failure otherwise.
const Outcome& Checked(const Listing& expected, const Outcome& outcome, const char* who) {
  if (outcome.files == expected) return outcome;
  throw std::runtime_error(std::string(who) + " left " + std::to_string(outcome.files.size()) + " files (" +
                           std::to_string(TotalSize(outcome.files)) + " bytes) where unzip left " +
                           std::to_string(expected.size()) + " (" + std::to_string(TotalSize(expected)) +
                           " bytes)");
}

double Mib(long kib) { return static_cast<double>(kib) / 1024; }

// One contender's figures, a value per timed round.
struct Figures {
  bench::Series time, cpu, rss;

  void Add(const Outcome& outcome) {
    time.values.push_back(outcome.child.seconds);
    cpu.values.push_back(outcome.child.cpu_seconds);
    rss.values.push_back(Mib(outcome.child.max_rss_kib));
  }
};

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void PrintPhases(EndToEnd& contenders, const Listing& expected) {
  const fs::path log = contenders.Work() / "updater-trace.log";
  const Outcome traced = contenders.RunUpdater(bench::PhaseTraceCommand(log.string()));
  Checked(expected, traced, "the traced updater");
  std::printf("  phases of one more updater run under strace (ms):");
  double total = 0;
  for (const auto& phase : bench::PhasesFromTrace(ReadFile(log))) {
    std::printf(" %s %.0f", phase.name.c_str(), phase.seconds * 1e3);
    if (phase.flush_seconds > 0) std::printf(" (flushes %.0f)", phase.flush_seconds * 1e3);
    std::printf(";");
    total += phase.seconds;
  }
  std::printf(" total %.0f ms (%.0f ms outside strace's clock)\n", total * 1e3, traced.child.seconds * 1e3);
  fs::remove(log);
}

int Main(const Options& options) {
  EndToEnd contenders(options);
  const auto package_bytes = static_cast<double>(fs::file_size(options.package));

  // The untimed round: both contenders work, and unzip's result is what every run must leave.
  const Listing expected = contenders.RunPipeline().files;
  if (expected.count("kelvor.exe") == 0) throw std::runtime_error("the package holds no kelvor.exe");
  Checked(expected, contenders.RunUpdater(), "the updater");

  Figures updater{{"updater program (s)", {}}, {"updater CPU (s)", {}}, {"updater peak RSS (MiB)", {}}};
  Figures pipeline{{"curl && unzip && rm (s)", {}},
                   {"pipeline CPU, all processes (s)", {}},
                   {"pipeline peak RSS, largest (MiB)", {}}};
  for (int round = 0; round < options.rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn + round) % 2 == 0) {
        updater.Add(Checked(expected, contenders.RunUpdater(), "the updater"));
      } else {
        pipeline.Add(Checked(expected, contenders.RunPipeline(), "the pipeline"));
      }
    }
  }

  std::printf(
      "End to end, %s: kelvor.zip %.1f MB (%.1f MiB), %zu files, %.1f MB unpacked, from %s, %d rounds, "
      "alternating\n",
      options.name.c_str(), package_bytes / 1e6, package_bytes / (1 << 20), expected.size(),
      static_cast<double>(TotalSize(expected)) / 1e6, options.base_url.c_str(), options.rounds);
  for (const auto* series : {&updater.time, &pipeline.time, &updater.cpu, &pipeline.cpu}) {
    std::printf("%s\n", bench::Row(*series, "s", 3).c_str());
  }
  for (const auto* series : {&updater.rss, &pipeline.rss})
    std::printf("%s\n", bench::Row(*series, "MiB", 1).c_str());
  const double ratio = updater.time.Median() / pipeline.time.Median();
  std::printf("  time ratio updater/pipeline: %.3f (goal <= %.2f: %s)\n", ratio, options.time_goal,
              Verdict(ratio <= options.time_goal));
  std::printf("  CPU ratio updater/pipeline: %.3f\n", updater.cpu.Median() / pipeline.cpu.Median());
  const double rss_limit = package_bytes / (1 << 20) + 32;
  std::printf("  updater peak RSS %.1f MiB, limit package + 32 MiB = %.1f MiB (%s)\n", updater.rss.Median(),
              rss_limit, Verdict(updater.rss.Median() <= rss_limit));
  if (options.phases) PrintPhases(contenders, expected);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(ReadOptions(argc, argv));
  } catch (const std::invalid_argument& failure) {
    std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
    std::fprintf(stderr,
                 "usage: end_to_end_bench --updater PROGRAM --base-url URL --package FILE --work DIR "
                 "[--name NAME] [--rounds R] [--time-goal G] [--timeout S] [--phases]\n");
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
    return 1;
  }
}
