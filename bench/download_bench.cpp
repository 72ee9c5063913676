// Download benchmark: a body from a loopback server through the updater window's own client and
// progress handler (offscreen, with the window's event processing), against curl on the same
// server. Each download runs in a fresh process so that its peak resident memory is its own. A
// third figure, the fill floor, is the rate of merely appending the same number of bytes to a
// download buffer in a fresh process, the way the download meets them: room reserved for the
// announced length, never-touched pages, 16 KiB pieces (as curl hands them over) from one
// cache-warm 512 KiB receive buffer. Every in-memory download pays it (fresh pages to fault in
// and zero); curl writing to /dev/null never does. The three take turns going first, so that each
// meets the machine's memory in every state the others leave it in.
//
//   download_bench [--mib N] [--rounds R]     driver (defaults: 1024 MiB, 5 rounds)
//   download_bench --client BASE_URL          one download through the window, prints its figures
//   download_bench --fill BYTES               the fill floor alone, prints its seconds
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/loopback_server.h"
#include "bench/statistics.h"
#include "ui/application.h"
#include "ui/main_frm.h"
#include "update/install/installation.h"

namespace {

// The window as the program builds it; a failure is printed instead of shown in a modal box,
// which would wait for a click no one gives.
class BenchWindow : public ui::TUpdaterMainFrm {
 public:
  void ShowMessage(const std::string& text) override { failure = text; }
  std::string failure;
};

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// One update run up to the hand-over, which only takes the downloaded size.
int RunClient(int argc, char** argv, const std::string& base_url) {
  ui::TApplication application(argc, argv);
  BenchWindow window;
  update::UpdateSteps steps = update::RealUpdateSteps(*window.NetHTTPClient1);
  steps.read_base_url = [base_url] { return base_url; };
  std::int64_t received = -1;
  steps.install = [&received](const update::TMemoryStream& package, const std::optional<std::uint64_t>&,
                              const std::function<void()>&) { received = package.Size(); };
  window.SetUpdateSteps(steps);
  // Counts the receive-data events on their way to the window's handler.
  long events = 0;
  const update::TReceiveDataEvent handler = window.NetHTTPClient1->OnReceiveData;
  window.NetHTTPClient1->OnReceiveData = [&events, &handler](const void* sender, std::int64_t length,
                                                             std::int64_t count, bool& abort) {
    ++events;
    handler(sender, length, count, abort);
  };
  window.show();
  QApplication::processEvents();
  const long baseline_kib = ResidentKib();

  // What the start timer does when it fires, without the second's wait; stopped first, as the
  // handler itself does, so the timer cannot start a second run from inside the download's events.
  window.Timer1->stop();
  const std::int64_t start = bench::MonotonicNs();
  window.Timer1Timer();
  const double seconds = static_cast<double>(bench::MonotonicNs() - start) / 1e9;
  if (!window.failure.empty()) {
    std::fprintf(stderr, "download failed: %s\n", window.failure.c_str());
    return 1;
  }
  std::printf("%.6f %lld %ld %ld %s\n", seconds, static_cast<long long>(received), baseline_kib, events,
              window.Label3->text().toStdString().c_str());
  return 0;
}

int RunFill(std::int64_t bytes) {
  constexpr std::size_t kReceiveBuffer = 512 * 1024;
  constexpr std::size_t kPiece = 16 * 1024;
  static std::vector<char> receive_buffer(kReceiveBuffer, 'x');
  update::TMemoryStream stream;
  const std::int64_t start = bench::MonotonicNs();
  stream.Reserve(bytes);
  std::size_t offset = 0;
  for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(kPiece)) {
    stream.Write(receive_buffer.data() + offset, kPiece);
    offset = (offset + kPiece) % kReceiveBuffer;
  }
  std::printf("%.6f %d\n", static_cast<double>(bench::MonotonicNs() - start) / 1e9, stream.Size());
  return 0;
}

struct Figures {
  bench::Series client{"updater window (MB/s)", {}}, curl{"curl -s -o /dev/null (MB/s)", {}};
  bench::Series fill{"fill floor: append to memory (MB/s)", {}};
  // CPU time of the whole process (start-up included for the updater): less swayed by a busy
  // machine than wall time.
  bench::Series client_cpu{"updater process CPU (s)", {}}, curl_cpu{"curl process CPU (s)", {}};
  bench::Series fill_cpu{"fill floor process CPU (s)", {}};
  bench::Series client_rss{"updater peak RSS (MiB)", {}}, curl_rss{"curl peak RSS (MiB)", {}};
  bench::Series baseline{"updater RSS before download (MiB)", {}};
  bench::Series events{"updater receive-data events", {}};
  std::string last_label;
};

bool MeasureClient(const char* self, const bench::LoopbackServer& server, std::int64_t size, Figures& f) {
  const auto result = bench::RunChild({self, "--client", server.BaseUrl()}, {},
                                      {"QT_QPA_PLATFORM=offscreen", "NO_PROXY=127.0.0.1"});
  double seconds = 0;
  long long received = 0;
  long baseline_kib = 0, events = 0;
  char label[32] = "";
  if (result.exit_code != 0 ||
      std::sscanf(result.output.c_str(), "%lf %lld %ld %ld %31s", &seconds, &received, &baseline_kib, &events,
                  label) < 4 ||
      received != size) {
    std::fprintf(stderr, "the updater's download failed (exit %d, %lld bytes)\n", result.exit_code, received);
    return false;
  }
  f.client.values.push_back(static_cast<double>(size) / 1e6 / seconds);
  f.client_cpu.values.push_back(result.cpu_seconds);
  f.client_rss.values.push_back(static_cast<double>(result.max_rss_kib) / 1024);
  f.baseline.values.push_back(static_cast<double>(baseline_kib) / 1024);
  f.events.values.push_back(static_cast<double>(events));
  f.last_label = label;
  return true;
}

bool MeasureCurl(const std::string& url, std::int64_t size, Figures& f) {
  const auto result = bench::RunChild(
      {"curl", "-s", "-o", "/dev/null", "--noproxy", "*", "-w", "%{time_total} %{size_download}", url});
  double seconds = 0;
  long long received = 0;
  if (result.exit_code != 0 || std::sscanf(result.output.c_str(), "%lf %lld", &seconds, &received) != 2 ||
      received != size) {
    std::fprintf(stderr, "curl failed (exit %d)\n", result.exit_code);
    return false;
  }
  f.curl.values.push_back(static_cast<double>(size) / 1e6 / seconds);
  f.curl_cpu.values.push_back(result.cpu_seconds);
  f.curl_rss.values.push_back(static_cast<double>(result.max_rss_kib) / 1024);
  return true;
}

bool MeasureFill(const char* self, std::int64_t size, Figures& f) {
  const auto result = bench::RunChild({self, "--fill", std::to_string(size)});
  double seconds = 0;
  if (result.exit_code != 0 || std::sscanf(result.output.c_str(), "%lf", &seconds) != 1) return false;
  f.fill.values.push_back(static_cast<double>(size) / 1e6 / seconds);
  f.fill_cpu.values.push_back(result.cpu_seconds);
  return true;
}

int RunDriver(const char* self, std::int64_t mib, int rounds) {
  const std::int64_t size = mib << 20;
  bench::LoopbackServer server(size);
  const std::string url = server.BaseUrl() + update::kPackageFileName;
  Figures f;
  const std::function<bool()> contenders[] = {
      [&] { return MeasureClient(self, server, size, f); },
      [&] { return MeasureCurl(url, size, f); },
      [&] { return MeasureFill(self, size, f); },
  };
  constexpr int kContenders = 3;
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < kContenders; ++turn) {
      if (!contenders[(round + turn) % kContenders]()) return 1;
    }
  }

  std::printf("Download of %lld MiB from %s, %d rounds, rotating order\n", static_cast<long long>(mib),
              url.c_str(), rounds);
  for (const auto* series : {&f.client, &f.curl, &f.fill})
    std::printf("%s\n", bench::Row(*series, "MB/s", 0).c_str());
  for (const auto* series : {&f.client_cpu, &f.curl_cpu, &f.fill_cpu})
    std::printf("%s\n", bench::Row(*series, "s", 3).c_str());
  for (const auto* series : {&f.client_rss, &f.baseline, &f.curl_rss})
    std::printf("%s\n", bench::Row(*series, "MiB", 1).c_str());
  std::printf("%s\n", bench::Row(f.events, "", 0).c_str());
  const double ratio = f.client.Median() / f.curl.Median();
  std::printf("  throughput ratio updater/fill floor: %.3f\n", f.client.Median() / f.fill.Median());
  const double limit = static_cast<double>(mib) + 32;
  std::printf("  throughput ratio updater/curl: %.3f (goal >= 0.95: %s)\n", ratio,
              ratio >= 0.95 ? "met" : "MISSED");
  std::printf("  updater peak RSS %.1f MiB, limit body + 32 MiB = %.0f MiB (%s)\n", f.client_rss.Median(),
              limit, f.client_rss.Median() <= limit ? "met" : "MISSED");
  std::printf("  updater peak RSS above its RSS before the download: %.1f MiB (body %lld MiB)\n",
              f.client_rss.Median() - f.baseline.Median(), static_cast<long long>(mib));
  std::printf("  percentage shown at the end: %s\n", f.last_label.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--client") return RunClient(argc, argv, args[1]);
  if (args.size() == 2 && args[0] == "--fill") return RunFill(std::atoll(args[1].c_str()));
  std::int64_t mib = 1024;
  int rounds = 5;
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == "--mib") mib = std::atoll(args[i + 1].c_str());
    if (args[i] == "--rounds") rounds = std::atoi(args[i + 1].c_str());
  }
  return RunDriver("/proc/self/exe", mib, rounds);
}
