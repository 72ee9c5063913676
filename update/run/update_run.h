// The update run: one attempt per start of the program, from the version gate to the hand-over.
// Toolkit-free: it reaches the window only through UpdateView, so any front-end can host it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "update/http/http_client.h"
#include "update/memory_stream.h"
#include "update/platform/platform.h"
#include "update/run/run_outcome.h"

namespace update {

// What the run needs of the window.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  // Hides the progress panel, then shows the notice panel.
  virtual void ShowNotice() = 0;
  // The progress bar's range; each may throw the bar's range failure.
  virtual void SetProgressMin(std::int32_t min) = 0;
  virtual void SetProgressMax(std::int32_t max) = 0;
  // Modal box captioned with the application title, one OK button, no icon.
  virtual void ShowMessage(const std::string& text) = 0;
  // Posts the quit request; the caller carries on to its end.
  virtual void Terminate() = 0;
};

// The engine pieces the run calls, in its order. RealUpdateSteps binds the real ones; tests swap
// single steps for doubles.
struct UpdateSteps {
  std::function<platform::OsVersion()> os_version;
  // Takes the install directory for this process alone, or throws the failure that another update
  // holds it. Doubles that do not care may leave it empty.
  std::function<void()> lock;
  // Completes an installation a crash interrupted. Doubles that do not care may leave it empty.
  std::function<void()> recover;
  std::function<std::string()> read_base_url;
  std::function<HTTPResponsePtr(const std::string& url)> head;
  std::function<HTTPResponsePtr(const std::string& url, TMemoryStream& stream)> get;
  // Vouches for the package before anything of it is written (package_check.h); returns the release
  // number install records with the files, or none.
  std::function<std::optional<std::uint64_t>(const TMemoryStream& package)> check_package;
  std::function<void(const TMemoryStream& package, const std::optional<std::uint64_t>& release,
                     const std::function<void()>& terminate)>
      install;
  // Tells the run's outcome as soon as it is known, before a box waits for the user. Doubles that
  // do not care may leave it empty.
  std::function<void(const RunReport& report)> report;
};

UpdateSteps RealUpdateSteps(TNetHTTPClient& client);

// The one system the run does not update on: NT family 5.1.
bool IsWindowsXp(const platform::OsVersion& version);

// The base address from the settings, with "1" standing for the built-in default.
std::string PackageUrl(const std::string& base_down_load_url);

// The low 32 bits of a 64-bit count, read as a signed number (2^32 + 5 gives 5, 3e9 is negative).
std::int32_t LowInt32(std::int64_t value);

// Runs the update and returns how it ended. Every Exception from the guarded section is reported
// and shown with view.ShowMessage and ends the run, but EAbort (the program is ending) ends it
// silently, as not run; a std::bad_alloc is reported and shown as kOutOfMemory; anything else
// passes to the caller unchanged.
RunReport AutoUpdate(UpdateView& view, const UpdateSteps& steps);

}  // namespace update
