// The update run; see update_run.h.
#include "update/run/update_run.h"

#include <new>

#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/url_rules.h"
#include "update/install/installation.h"
#include "update/platform/platform.h"
#include "update/run/settings.h"

namespace update {
namespace {

constexpr int kNtPlatform = 2;
constexpr int kStatusOk = 200;

// A stale archive from an earlier attempt, or a link at its name (removed itself, never what it
// leads to: the save does not write through one); failure is fine, the save after a 200 reports
// any real problem.
void RemoveStaleArchive() {
  const platform::PathKind kind = platform::StatusOf(kPackageFileName).kind;
  if (kind == platform::PathKind::kFile || kind == platform::PathKind::kLink) {
    platform::TryRemoveFile(kPackageFileName);
  }
}

// The address as a report may show it: never its user information.
std::string ReportedAddress(const std::string& url) {
  try {
    return ParseRequestUrl(url).WithoutCredentials();
  } catch (const Exception&) {
    return "(an address that cannot be read)";
  }
}

void Report(const UpdateSteps& steps, const RunReport& report) {
  if (steps.report) steps.report(report);
}

RunReport FailureReport(const Exception& failure) {
  RunReport report;
  report.outcome = dynamic_cast<const EUpdateRunning*>(&failure) != nullptr ? RunOutcome::kAnotherUpdate
                                                                            : RunOutcome::kFailureShown;
  report.message = failure.Message();
  report.cause = failure.Cause();
  return report;
}

// Steps 2 to 9; report holds the address and the download's status once they are known.
void RunGuarded(UpdateView& view, const UpdateSteps& steps, RunReport& report) {
  // One updater per install directory: a second one stops here, before it touches anything.
  if (steps.lock) steps.lock();
  // A product a crash left half replaced is made whole first, even when nothing new comes.
  if (steps.recover) steps.recover();
  RemoveStaleArchive();
  TMemoryStream mystream;
  const std::string base = steps.read_base_url();
  // The package name joined after a "#" would be a fragment, never sent: another resource would
  // be fetched in its place.
  if (base.find('#') != std::string::npos) throw ENetURIException(kInvalidUrl);
  const std::string url = PackageUrl(base);

  HTTPResponsePtr MyHTTPResponse = steps.head(url);
  view.SetProgressMin(0);
  // Only a 200's length is the package's: a probe that stopped at a redirect (the update server
  // sending the download to a CDN) reports the redirect's own few bytes. Anything else leaves the
  // range as for an unknown length, and the download's own length sets it.
  view.SetProgressMax(MyHTTPResponse->StatusCode() == kStatusOk ? LowInt32(MyHTTPResponse->ContentLength())
                                                                : 0);

  MyHTTPResponse = steps.get(url, mystream);
  report.url = ReportedAddress(url);
  report.status = MyHTTPResponse->StatusCode();
  if (report.status != kStatusOk) {
    report.outcome = RunOutcome::kStatusNot200;
    return;
  }
  const auto release = steps.check_package(mystream);
  steps.install(mystream, release, [&view] { view.Terminate(); });
  report.outcome = RunOutcome::kHandedOver;
}

}  // namespace

bool IsWindowsXp(const platform::OsVersion& version) {
  return version.platform_id == kNtPlatform && version.major == 5 && version.minor == 1;
}

std::string PackageUrl(const std::string& base_down_load_url) {
  const std::string base =
      base_down_load_url == kBaseUrlDefault ? build::kDefaultBaseUrl : base_down_load_url;
  return base + kPackageFileName;
}

std::int32_t LowInt32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

RunReport AutoUpdate(UpdateView& view, const UpdateSteps& steps) {
  RunReport report;
  if (IsWindowsXp(steps.os_version())) {
    report.outcome = RunOutcome::kNoticeShown;
    Report(steps, report);
    view.ShowNotice();
    return report;
  }
  try {
    RunGuarded(view, steps, report);
  } catch (const EAbort&) {
    // The silent abort: the program is ending (the transfer was abandoned), nothing to show.
    return RunReport{};
  } catch (const Exception& failure) {
    // The buffer and the responses are released by now: they live inside RunGuarded. The line
    // goes out first: the box waits for a user who may not be there.
    report = FailureReport(failure);
    Report(steps, report);
    view.ShowMessage(failure.Message());
    return report;
  } catch (const std::bad_alloc&) {
    // Memory refused to a block, a string or a library inside the run is the same shortage the
    // buffer reports, in the same words; the staged files rolled back on the way out here.
    report = FailureReport(EOutOfMemory(kOutOfMemory));
    Report(steps, report);
    view.ShowMessage(kOutOfMemory);
    return report;
  }
  Report(steps, report);
  return report;
}

}  // namespace update
