// End-to-end benchmark: one package from a web server through the real updater program (a fresh
// copy in a fresh directory with its sys.ini, offscreen: probe, download, save, unpack, delete,
// start of kelvor.exe, quit) against the shell pipeline curl && unzip && rm in a fresh directory,
// and against the same pipeline followed by sync (what the updater's durability costs a user who
// scripts it). The same program with every flush made a no-op (bench/no_flush.c preloaded) shows
// what the durability costs the updater; each --other runs another build of it beside this one.
// Rounds run them in shuffled orders, after one untimed round of each; every result directory
// is checked against the pipeline's first one, then removed. With --phases, one more updater run
// under strace shows where its time goes.
//
//   end_to_end_bench --updater PROGRAM --no-flush LIBRARY --base-url URL --package FILE --work DIR
//                    [--other PROGRAM]... [--name NAME] [--rounds R] [--time-goal G]
//                    [--sync-goal G] [--timeout S] [--phases]
// FILE is the package the server gives for URL + "kelvor.zip" (for its size); R defaults to 5,
// the goal for the time ratio updater/pipeline to 0.5, the limit of one run to 600 s. --sync-goal
// sets a goal for the ratio updater/(pipeline and sync); none by default.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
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
  fs::path no_flush;  // the preloaded library that makes every flush a no-op
  std::vector<fs::path> others;  // other builds of the updater, run beside this one
  std::string base_url;
  fs::path package;
  fs::path work;
  std::string name = "package";
  int rounds = 5;
  double time_goal = 0.5;
  double sync_goal = 0;  // none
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
    else if (option == "--no-flush")
      options.no_flush = fs::absolute(value);
    else if (option == "--other")
      options.others.push_back(fs::absolute(value));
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
    else if (option == "--sync-goal")
      options.sync_goal = std::atof(value.c_str());
    else if (option == "--timeout")
      options.timeout_seconds = std::atof(value.c_str());
    else
      throw std::invalid_argument("unknown option " + option);
  }
  if (options.updater.empty() || options.no_flush.empty() || options.base_url.empty() ||
      options.package.empty() || options.work.empty()) {
    throw std::invalid_argument("--updater, --no-flush, --base-url, --package and --work are needed");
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

  // An updater as an installation has it: the program and its sys.ini in the product's directory,
  // started there. Its own two files and its lock file are left out of what it unpacked.
  Outcome RunUpdater(const fs::path& updater, const std::vector<std::string>& prefix = {},
                     const std::vector<std::string>& environment = {}) {
    const fs::path directory = FreshDirectory("updater");
    const fs::path program = directory / updater.filename();
    fs::copy_file(updater, program);
    WriteFile(directory / "sys.ini", "[system]\nbaseDownLoadUrl=" + options_.base_url + "\n");
    std::vector<std::string> argv = prefix;
    argv.push_back(program.string());
    Outcome outcome = Run(argv, directory, "updater", environment);
    outcome.files.erase(program.filename().string());
    outcome.files.erase("sys.ini");
    outcome.files.erase(".kelvor-update.lock");  // kept on purpose: one updater per folder
    return outcome;
  }

  Outcome RunUpdater() { return RunUpdater(options_.updater); }

  Outcome RunUnflushedUpdater() {
    return RunUpdater(options_.updater, {}, {"LD_PRELOAD=" + options_.no_flush.string()});
  }


  Outcome RunPipeline(bool then_sync = false) {
    const std::string url = options_.base_url + "kelvor.zip";
    const std::string script = "curl -s -o kelvor.zip '" + url + "' && unzip -o -q kelvor.zip && rm kelvor.zip" +
                               (then_sync ? " && sync" : "");
    Outcome outcome = Run({"sh", "-c", script}, FreshDirectory("pipeline"), "pipeline");
    if (outcome.child.exit_code != 0) throw std::runtime_error("the pipeline failed: " + script);
    return outcome;
  }

  Outcome RunPipelineAndSync() { return RunPipeline(true); }

  const fs::path& Work() const { return options_.work; }
  const fs::path& Updater() const { return options_.updater; }

 private:
  fs::path FreshDirectory(const std::string& name) {
    const fs::path directory = options_.work / name;
    fs::remove_all(directory);
    fs::create_directories(directory);
    return directory;
  }

  // Starts each run with no dirty pages of an earlier one waiting to be written, and removes what
  // it left.
  Outcome Run(const std::vector<std::string>& argv, const fs::path& directory, const char* who,
              const std::vector<std::string>& extra_environment = {}) {
    ::sync();
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "no_proxy=127.0.0.1",
                                            "NO_PROXY=127.0.0.1"};
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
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
  const Outcome traced = contenders.RunUpdater(contenders.Updater(), bench::PhaseTraceCommand(log.string()));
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

// One contender: how to run it once, and its figures.
struct Contender {
  std::string label;
  std::function<Outcome()> run;
  Figures figures;

  Contender(std::string name, std::function<Outcome()> run_once)
      : label(name), run(std::move(run_once)),
        figures{{name + " (s)", {}}, {name + " CPU (s)", {}}, {name + " peak RSS (MiB)", {}}} {}
  double Time() const { return figures.time.Median(); }
};

void PrintRatio(const char* what, double ratio, double goal) {
  std::printf("  time ratio %s: %.3f", what, ratio);
  if (goal > 0) std::printf(" (goal <= %.2f: %s)", goal, Verdict(ratio <= goal));
  std::printf("\n");
}

int Main(const Options& options) {
  EndToEnd run(options);
  const auto package_bytes = static_cast<double>(fs::file_size(options.package));

  std::vector<Contender> contenders;
  contenders.emplace_back("updater", [&] { return run.RunUpdater(); });
  contenders.emplace_back("updater, no flushes", [&] { return run.RunUnflushedUpdater(); });
  for (std::size_t other = 0; other < options.others.size(); ++other) {
    contenders.emplace_back("other build " + std::to_string(other + 1),
                            [&, other] { return run.RunUpdater(options.others[other]); });
  }
  contenders.emplace_back("curl && unzip && rm", [&] { return run.RunPipeline(); });
  contenders.emplace_back("pipeline && sync", [&] { return run.RunPipelineAndSync(); });
  const Contender& updater = contenders.front();
  const Contender& unflushed = contenders[1];
  const Contender& pipeline = contenders[contenders.size() - 2];
  const Contender& synced = contenders.back();

  // The untimed round: every contender works, and unzip's result is what every run must leave.
  const Listing expected = run.RunPipeline().files;
  if (expected.count("kelvor.exe") == 0) throw std::runtime_error("the package holds no kelvor.exe");
  for (const auto& contender : contenders) Checked(expected, contender.run(), contender.label.c_str());

  // Each round in an order of its own (the same for the same round in every run): a run pays for
  // what the run before it left (on a virtual machine, memory the host took back when it was
  // freed), and a fixed rotation would give each contender the same neighbour every round.
  std::vector<std::size_t> order(contenders.size());
  for (std::size_t turn = 0; turn < order.size(); ++turn) order[turn] = turn;
  for (int round = 0; round < options.rounds; ++round) {
    std::mt19937 shuffle(static_cast<unsigned>(round) + 1);
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const std::size_t turn : order) {
      Contender& contender = contenders[turn];
      contender.figures.Add(Checked(expected, contender.run(), contender.label.c_str()));
    }
  }

  std::printf(
      "End to end, %s: kelvor.zip %.1f MB (%.1f MiB), %zu files, %.1f MB unpacked, from %s, %d rounds, "
      "shuffled order\n",
      options.name.c_str(), package_bytes / 1e6, package_bytes / (1 << 20), expected.size(),
      static_cast<double>(TotalSize(expected)) / 1e6, options.base_url.c_str(), options.rounds);
  for (const auto& contender : contenders) std::printf("%s\n", bench::Row(contender.figures.time, "s", 3).c_str());
  for (const auto& contender : contenders) std::printf("%s\n", bench::Row(contender.figures.cpu, "s", 3).c_str());
  for (const auto& contender : contenders) std::printf("%s\n", bench::Row(contender.figures.rss, "MiB", 1).c_str());
  PrintRatio("updater/pipeline", updater.Time() / pipeline.Time(), options.time_goal);
  PrintRatio("updater/(pipeline && sync)", updater.Time() / synced.Time(), options.sync_goal);
  PrintRatio("updater/updater without flushes", updater.Time() / unflushed.Time(), 0);
  for (std::size_t other = 0; other < options.others.size(); ++other) {
    const std::string what = "other build " + std::to_string(other + 1) + "/pipeline";
    PrintRatio(what.c_str(), contenders[2 + other].Time() / pipeline.Time(), 0);
  }
  std::printf("  CPU ratio updater/pipeline: %.3f\n", updater.figures.cpu.Median() / pipeline.figures.cpu.Median());
  const double rss_limit = package_bytes / (1 << 20) + 32;
  std::printf("  updater peak RSS %.1f MiB, limit package + 32 MiB = %.1f MiB (%s)\n", updater.figures.rss.Median(),
              rss_limit, Verdict(updater.figures.rss.Median() <= rss_limit));
  if (options.phases) PrintPhases(run, expected);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(ReadOptions(argc, argv));
  } catch (const std::invalid_argument& failure) {
    std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
    std::fprintf(stderr,
                 "usage: end_to_end_bench --updater PROGRAM --no-flush LIBRARY --base-url URL --package FILE "
                 "--work DIR [--other PROGRAM]... [--name NAME] [--rounds R] [--time-goal G] [--sync-goal G] "
                 "[--timeout S] [--phases]\n");
    return 2;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "end_to_end_bench: %s\n", failure.what());
    return 1;
  }
}
