// See fault_run.h. The child reports one line per fact ("skip", "view", "changed", "package"), which the
// parent reads back; gtest assertions cannot cross the process boundary.
#include "tests/support/fault_run.h"

#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "tests/support/child_process.h"
#include "tests/support/package_fixture.h"
#include "tests/support/private_mount.h"
#include "tests/support/recording_view.h"
#include "update/http/transport_curl.h"
#include "update/install/install_lock.h"
#include "update/run/update_run.h"

namespace testing_support {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

void WriteProduct() {
  std::filesystem::create_directory("lib");
  WriteFile("keep.txt", "old product");
  WriteFile("lib/a.so", "old library");
}

// The first number in statm is the total mapped size in pages, the quantity RLIMIT_AS bounds; 1000
// pages of 4096 bytes give 4096000.
std::size_t MappedBytes() {
  std::size_t pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

void Limit(int resource, rlim_t value) {
  rlimit limit{};
  ::getrlimit(resource, &limit);
  // Only the soft limit moves. The hard limit goes back as it was read, and value must not exceed
  // it or setrlimit refuses.
  limit.rlim_cur = value;
  ::setrlimit(resource, &limit);
}

std::vector<std::string> RunUpdate(const FaultRunOptions& options) {
  update::TransportSettings settings;
  settings.ca_file = options.ca_file;
  settings.stall_timeout = options.stall_timeout;
  settings.bypass_proxy = true;
  update::TNetHTTPClient client(std::make_unique<update::CurlTransport>(settings));
  update::UpdateSteps steps = update::RealUpdateSteps(client);
  // The base address is the one step replaced here. The lambda holds options by reference, which
  // is enough because the run ends before this function returns.
  steps.read_base_url = [&options] { return options.base_url; };
  testing_support::RecordingView view;
  if (options.file_size_limit != RLIM_INFINITY) {
    // The signal's default action would kill the child, so it is ignored before the limit takes
    // effect.
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
    Limit(RLIMIT_FSIZE, options.file_size_limit);
  }
  // Measured last, once the client and the steps exist, so the headroom covers just what the run
  // adds: with 200 MB mapped and 50 MB of headroom the limit is 250 MB.
  if (options.address_space_headroom > 0 && !kAddressSanitizer)
    Limit(RLIMIT_AS, MappedBytes() + options.address_space_headroom);
  update::AutoUpdate(view, steps);
  return view.calls;
}

std::string ChildBody(const std::filesystem::path& work, const FaultRunOptions& options) {
  // The mount comes before the change of directory: a process already inside work would stay in
  // the directory underneath the tmpfs.
  if (options.tmpfs_size > 0) {
    if (std::string why = MountPrivateTmpfs(work, options.tmpfs_size); !why.empty())
      return "skip no scratch tmpfs on this machine: " + why;
  }
  std::filesystem::current_path(work);
  WriteProduct();
  if (options.prepare) options.prepare();
  // The product and the case's own files must be written by now, since nothing can be created
  // after the remount.
  if (options.read_only) {
    if (std::string why = RemountReadOnly(work); !why.empty())
      return "skip no scratch tmpfs on this machine: " + why;
  }
  // Taken after all set-up, so that what prepare wrote does not count as a change. Both snapshots
  // are made in the child, where its private mount is visible.
  const auto before = Snapshot(work);
  std::ostringstream report;
  for (const std::string& call : RunUpdate(options)) report << "view " << call << "\n";
  const auto after = Snapshot(work);
  std::set<std::string> changed;
  // This pass finds entries that were removed or whose content differs; the next one finds entries
  // that are new. A rewritten keep.txt comes from the first, an added lib/b.so from the second.
  for (const auto& [path, content] : before) {
    const auto now = after.find(path);
    if (now == after.end() || now->second != content) changed.insert(path);
  }
  for (const auto& [path, content] : after)
    if (!before.contains(path)) changed.insert(path);
  // The lock file is held until the program's last step, after the run (install_lock.h): no change
  // of the product.
  changed.erase(update::kLockFileName);
  for (const std::string& path : changed) report << "changed " << path << "\n";
  // With an error code these calls do not throw, so a package that is absent is simply reported as
  // 0.
  std::error_code ignored;
  const bool package_left = std::filesystem::is_regular_file("kelvor.zip", ignored);
  report << "package " << (package_left ? std::filesystem::file_size("kelvor.zip", ignored) : 0) << "\n";
  return report.str();
}

}  // namespace

FaultRunResult RunUpdateInChild(const std::filesystem::path& work, const FaultRunOptions& options) {
  const ChildOutcome outcome = RunInChild([&] { return ChildBody(work, options); }, options.timeout);
  FaultRunResult result;
  // A child that did not finish has no report to parse; its output is passed on whole as the
  // failure.
  if (!outcome.finished) {
    result.failure = outcome.output;
    return result;
  }
  std::istringstream lines(outcome.output);
  for (std::string line; std::getline(lines, line);) {
    // The split is at the first space only, so "view message disk full" yields the kind "view" and
    // the rest "message disk full". Without a space the whole line is the kind and the rest is
    // empty.
    const std::size_t space = line.find(' ');
    const std::string kind = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (kind == "skip") result.skipped = rest;
    if (kind == "view") result.view.push_back(rest);
    if (kind == "changed") result.changed.insert(rest);
    if (kind == "package") result.package_size = std::stoull(rest);
  }
  return result;
}

}  // namespace testing_support
