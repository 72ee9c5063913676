// Flushing many paths at once: each path is flushed exactly once, whichever thread takes it, and
// one that fails makes the whole flush fail, as the commit must not go on without it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "update/exceptions.h"
#include "update/platform/fault_seam.h"
#include "update/platform/platform.h"

namespace {

namespace fs = std::filesystem;
using update::platform::FaultAction;
using update::platform::FaultPlan;
using update::platform::ScopedFaultPlan;
using update::platform::SystemCall;

// count files in a fresh directory, and the directory itself last.
std::vector<fs::path> Paths(const fs::path& directory, int count) {
  std::vector<fs::path> paths;
  for (int i = 0; i < count; ++i) {
    paths.push_back(directory / ("file" + std::to_string(i)));
    testing_support::WriteFileText(paths.back(), "content " + std::to_string(i));
  }
  paths.push_back(directory);
  return paths;
}

TEST(Flush, FlushesEveryPathOnceWhateverTheirNumber) {
  for (const int count : {0, 1, 7, 40}) {
    testing_support::TempDir temp;
    const std::vector<fs::path> paths = Paths(temp.path(), count);
    std::map<fs::path, int> flushed;
    {
      ScopedFaultPlan plan(FaultPlan{.observe = [&](SystemCall call, const fs::path& subject) {
        if (call == SystemCall::kFlush) ++flushed[subject];
      }});
      update::platform::Flush(paths);
    }
    std::map<fs::path, int> expected;
    for (const auto& path : paths) expected[path] = 1;
#ifdef _WIN32
    expected.erase(temp.path());  // Windows flushes files only
#endif
    EXPECT_EQ(flushed, expected) << count << " files";
  }
}

TEST(Flush, OneFailureFailsTheWholeFlush) {
  struct Case {
    const char* what;
    int failing;  // the failing flush among 20 paths, from 1; 0: a path that does not exist
  };
  for (const Case& row : {Case{"the first", 1}, Case{"one in the middle", 11}, Case{"the last", 20},
                          Case{"a path that is gone", 0}}) {
    testing_support::TempDir temp;
    std::vector<fs::path> paths = Paths(temp.path(), 20);
    paths.pop_back();
    std::optional<ScopedFaultPlan> plan;
    if (row.failing > 0) {
      plan.emplace(FaultPlan{.calls = update::platform::CallBit(SystemCall::kFlush), .nth = row.failing,
                             .action = FaultAction::kFail, .observe = {}});
    } else {
      paths.insert(paths.begin() + 5, temp.path() / "gone");
    }
    try {
      update::platform::Flush(paths);
      ADD_FAILURE() << row.what << ": no failure";
    } catch (const update::EWriteError& failure) {
      EXPECT_STREQ(failure.what(), "Stream write error") << row.what;
    }
  }
}

}  // namespace
