// A second updater for the two-updater test: runs the update in its current directory with the
// real lock, recovery and installation, its download answering 200 with the package file argv[1].
// argv[2] "flock" makes every lock the file system is asked for fail (the fault seam), "plain" takes
// the lock as it comes. Writes what the run showed to argv[3], one line per call, "downloaded" first
// when the download was reached.
// Exit code: 0 when the run ended (whatever it showed), 2 on bad arguments.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/fake_response.h"
#include "update/install/install_lock.h"
#include "update/install/installation.h"
#include "update/platform/fault_seam.h"
#include "update/run/update_run.h"

namespace {

class LoggedView : public update::UpdateView {
 public:
  explicit LoggedView(std::ofstream& log) : log_(log) {}
  void ShowNotice() override { log_ << "notice\n"; }
  void SetProgressMin(std::int32_t) override {}
  void SetProgressMax(std::int32_t) override {}
  void ShowMessage(const std::string& text) override { log_ << "message " << text << "\n"; }
  void Terminate() override { log_ << "terminate\n"; }

 private:
  std::ofstream& log_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: locked_update_child PACKAGE flock|plain LOG\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  std::ofstream log(argv[3], std::ios::binary);
  using update::platform::FaultAction;
  using update::platform::SystemCall;
  std::optional<update::platform::ScopedFaultPlan> no_lock;
  if (std::string(argv[2]) == "flock") {
    no_lock.emplace(update::platform::FaultPlan{.calls = update::platform::CallBit(SystemCall::kLock),
                                                .nth = 0,
                                                .action = FaultAction::kFail,
                                                .observe = nullptr});
  }
  update::UpdateSteps steps;
  steps.os_version = [] { return update::platform::OsVersion{}; };
  steps.lock = update::LockInstallDirectory;
  steps.recover = update::CompleteInterruptedInstallation;
  steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
  steps.head = [](const std::string&) { return std::make_shared<testing_support::FakeResponse>(404, 0); };
  steps.get = [&](const std::string&, update::TMemoryStream& stream) {
    log << "downloaded\n";
    stream.Write(bytes.data(), bytes.size());
    return std::make_shared<testing_support::FakeResponse>(200, bytes.size());
  };
  steps.check_package = [](const update::TMemoryStream&) { return std::optional<std::uint64_t>(); };
  steps.install = update::InstallPackage;
  LoggedView view(log);
  update::AutoUpdate(view, steps);
  return 0;
}
