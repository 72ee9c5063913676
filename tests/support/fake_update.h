// The engine steps the window tests' runs take instead of the real ones: a probe of a chosen
// length (or a failure), then a download that raises the listed receive-data events on the
// window, records what it showed after each, and answers a chosen status.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fake_response.h"
#include "update/exceptions.h"
#include "update/run/update_run.h"

namespace testing_support {

// The window under test, as the fake download reaches it.
struct WindowProbe {
  // Raises one receive-data event on the window: (announced length, count).
  std::function<void(std::int64_t, std::int64_t)> receive_data;
  // What the window shows: the percentage label's text and the bar's position.
  std::function<std::string()> label3;
  std::function<std::int32_t()> position;
};

class FakeUpdate {
 public:
  // What the run meets; set before it starts.
  update::platform::OsVersion os{2, 6, 1};
  const char* probe_failure = nullptr;  // the probe fails with this text
  std::int64_t probe_length = 100;
  std::vector<std::pair<std::int64_t, std::int64_t>> events;  // (announced length, count)
  std::function<void()> after_event;                          // called after each event
  int status = 200;

  // What the run did.
  int runs = 0;
  int downloads = 0;
  int installs = 0;
  std::vector<std::string> labels;      // Label3 after each event
  std::vector<std::int32_t> positions;  // the bar's position after each event

  // The steps, bound to this object and to window; both must outlive the run.
  update::UpdateSteps Steps(WindowProbe window) {
    update::UpdateSteps steps;
    steps.os_version = [this] {
      ++runs;
      return os;
    };
    steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
    steps.head = [this](const std::string&) -> update::HTTPResponsePtr {
      if (probe_failure) throw update::ENetURIException(probe_failure);
      return std::make_shared<FakeResponse>(200, probe_length);
    };
    steps.get = [this, window](const std::string&, update::TMemoryStream&) -> update::HTTPResponsePtr {
      ++downloads;
      for (const auto& [length, count] : events) {
        window.receive_data(length, count);
        labels.push_back(window.label3());
        positions.push_back(window.position());
        if (after_event) after_event();
      }
      return std::make_shared<FakeResponse>(status, 0);
    };
    steps.check_package = [](const update::TMemoryStream&) { return std::optional<std::uint64_t>(); };
    steps.install = [this](const update::TMemoryStream&, const std::optional<std::uint64_t>&,
                           const std::function<void()>& terminate) {
      ++installs;
      terminate();
    };
    return steps;
  }
};

}  // namespace testing_support
