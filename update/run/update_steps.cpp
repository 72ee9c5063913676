// The real engine pieces behind the update run; kept apart so the run's tests link without them.
#include "update/build_config.h"
#include "update/install/install_lock.h"
#include "update/install/installation.h"
#include "update/run/package_check.h"
#include "update/run/settings.h"
#include "update/run/update_run.h"

namespace update {

UpdateSteps RealUpdateSteps(TNetHTTPClient& client) {
  UpdateSteps steps;
  steps.os_version = platform::CurrentOsVersion;
  steps.lock = LockInstallDirectory;
  steps.recover = CompleteInterruptedInstallation;
  steps.read_base_url = ReadBaseDownLoadUrl;
  steps.head = [&client](const std::string& url) { return client.Head(url); };
  steps.get = [&client](const std::string& url, TMemoryStream& stream) { return client.Get(url, stream); };
  steps.check_package = [](const TMemoryStream& package) -> std::optional<std::uint64_t> {
    // A build without a publisher key takes packages as they come; leaving the call out then keeps
    // the signature library out of a static program (docs/WINDOWS.md gives updater.exe's size with and
    // without it).
    if constexpr (sizeof build::kPublisherKey > 1)
      return CheckPackage(package, build::kPublisherKey, build::kReleaseFloor);
    return std::nullopt;
  };
  steps.install = InstallPackage;
  steps.report = [](const RunReport& report) { ReportOnStandardError(OutcomeLine(report)); };
  return steps;
}

}  // namespace update
