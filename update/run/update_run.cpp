// The update run; see update_run.h.
#include "update/run/update_run.h"

#include <new>

#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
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

void RunGuarded(UpdateView& view, const UpdateSteps& steps) {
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
  if (MyHTTPResponse->StatusCode() != kStatusOk) return;
  const auto release = steps.check_package(mystream);
  steps.install(mystream, release, [&view] { view.Terminate(); });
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

void AutoUpdate(UpdateView& view, const UpdateSteps& steps) {
  if (IsWindowsXp(steps.os_version())) {
    view.ShowNotice();
    return;
  }
  try {
    RunGuarded(view, steps);
  } catch (const EAbort&) {
    // The silent abort: the program is ending (the transfer was abandoned), nothing to show.
  } catch (const Exception& failure) {
    // The buffer and the responses are released by now: they live inside RunGuarded.
    view.ShowMessage(failure.Message());
  } catch (const std::bad_alloc&) {
    // Memory refused to a block, a string or a library inside the run is the same shortage the
    // buffer reports, in the same words; the staged files rolled back on the way out here.
    view.ShowMessage(kOutOfMemory);
  }
}

}  // namespace update
