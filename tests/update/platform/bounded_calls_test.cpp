// Reads and writes in bounded calls: the save hands the package to the system at most 16 MiB at a
// time (32-bit Windows refuses a single write of many megabytes, above all to a network share), and
// the fault seam counts those calls only for a plan that asks for them.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "tests/support/temp_dir.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace {

namespace fs = std::filesystem;
using update::platform::CallBit;
using update::platform::FaultAction;
using update::platform::ScopedFaultPlan;
using update::platform::SystemCall;

constexpr std::size_t kSixteenMiB = std::size_t{16} << 20;

// Writes bytes to a new file the way the save does; how many write calls the seam counted, for a
// plan counting calls.
int WritesCounted(const fs::path& file, const std::string& bytes, unsigned calls) {
  int writes = 0;
  const ScopedFaultPlan count({.calls = calls,
                               .nth = 0,
                               .action = FaultAction::kProceed,
                               .observe = [&writes](SystemCall call, const fs::path&) {
                                 if (call == SystemCall::kWrite) ++writes;
                               }});
  update::platform::File out = update::platform::CreateForWriting(file);
  update::platform::Write(out, bytes.data(), bytes.size());
  out.Close();
  return writes;
}

TEST(BoundedCalls, ABufferIsWrittenAndReadBackInCallsOfAtMostSixteenMegabytes) {
  const testing_support::TempDir dir;
  const fs::path file = dir.path() / "kelvor.zip";
  std::string bytes(2 * kSixteenMiB + 1, 'k');
  bytes.back() = 'z';
  EXPECT_EQ(WritesCounted(file, bytes, CallBit(SystemCall::kWrite)), 3);
  ASSERT_EQ(fs::file_size(file), bytes.size());
  const update::ReadOnlyFile read(file);
  std::string back(bytes.size(), '\0');
  EXPECT_EQ(read.ReadAt(0, back.data(), back.size()), bytes.size());
  EXPECT_TRUE(back == bytes);
}

// The plans that count every change of a name or wait for the disk see no writes: the crash tests'
// call numbers stay those of the commit's steps.
TEST(BoundedCalls, WritesAreCountedOnlyForAPlanThatNamesThem) {
  const testing_support::TempDir dir;
  EXPECT_EQ(WritesCounted(dir.path() / "a", "abc", update::platform::kEveryCall), 0);
  EXPECT_EQ(WritesCounted(dir.path() / "b", "abc", CallBit(SystemCall::kWrite)), 1);
}

}  // namespace
