// A window for the update run that records what the run asked of it, one line per call
// ("message <text>", "terminate", "notice"); the progress range is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/run/update_run.h"

namespace testing_support {

class RecordingView : public update::UpdateView {
 public:
  void ShowNotice() override { calls.push_back("notice"); }
  void SetProgressMin(std::int32_t) override {}
  void SetProgressMax(std::int32_t) override {}
  void ShowMessage(const std::string& text) override { calls.push_back("message " + text); }
  void Terminate() override { calls.push_back("terminate"); }

  std::vector<std::string> calls;
};

}  // namespace testing_support
