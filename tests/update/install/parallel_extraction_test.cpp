// Decoding on several threads against decoding one entry after the other, on both systems: the
// same files byte for byte, and for packages with several bad entries the same failure, the first
// in archive order, whichever thread meets which first, with nothing left behind.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/zip_extraction.h"
#include "update/zip/whole_inflater.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::ZipWriter;

constexpr unsigned kThreads = 4;
// Past what any build inflates whole, so these entries stream through zlib.
const std::size_t kStreamed = std::max<std::size_t>(update::zip::WholeInflater::Largest() + 1, 9u << 20);

// Text that deflates well and differs from seed to seed.
std::string Text(std::size_t size, int seed) {
  std::string text;
  text.reserve(size + 64);
  for (std::size_t line = 0; text.size() < size; ++line) {
    text += "entry " + std::to_string(seed) + " line " + std::to_string(line * 7919 % 100003) + "\n";
  }
  text.resize(size);
  return text;
}

// The message ExtractZip throws with, "" when it succeeds.
std::string Extract(const std::string& package, const fs::path& target, unsigned workers) {
  try {
    update::zip::ExtractZip({reinterpret_cast<const unsigned char*>(package.data()), package.size()}, target,
                            workers);
  } catch (const update::Exception& failure) {
    return failure.Message();
  }
  return "";
}

TEST(ParallelExtraction, WritesTheSameFilesAsOneEntryAfterTheOther) {
  ZipWriter w;
  std::map<std::string, std::string> expected;
  const auto add = [&](const std::string& name, const std::string& data, bool deflate) {
    w.Add(name, data, {.deflate = deflate});
    expected[name] = data;
  };
  // Two entries streamed through zlib, so the second meets an inflater the first has used.
  add("big/first.bin", Text(kStreamed, 1), true);
  add("big/second.bin", Text(kStreamed + 12345, 2), true);
  add("mid/whole.bin", Text(3u << 20, 3), true);
  add("mid/stored.bin", Text(1u << 20, 4), false);
  for (int i = 0; i < 150; ++i) {
    add("small/" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".txt", Text(100 + 97 * i, i),
        i % 3 != 0);
  }
  add("empty.txt", "", true);
  w.Add("twice.txt", "first", {.deflate = true});
  add("twice.txt", "second", false);
  w.Add("only/a/directory/", "");
  const std::string package = w.Finish();

  const TempDir one, many;
  ASSERT_EQ(Extract(package, one.path(), 1), "");
  ASSERT_EQ(Extract(package, many.path(), kThreads), "");
  auto files = Snapshot(many.path());
  EXPECT_TRUE(Snapshot(one.path()) == files) << "the files differ from one thread's";
  std::erase_if(files, [](const auto& entry) { return entry.second == "<dir>"; });
  EXPECT_TRUE(files == expected) << "the files differ from the package's";
  EXPECT_TRUE(fs::is_directory(many.path() / "only/a/directory"));
}

struct BadPackage {
  const char* label;
  std::function<void(ZipWriter&)> entries;  // after a good entry in a new directory
  std::string failure;                      // what the first bad entry in archive order fails with
};

std::ostream& operator<<(std::ostream& out, const BadPackage& c) { return out << c.label; }

void BadDeflate(ZipWriter& w, const std::string& name) { w.AddRaw(name, "\xFF\xFF\xFF\xFF", 8, 0, 10); }

// A large entry takes long to decode before its CRC is found wrong; a bad deflate stream fails at
// once. Each threaded run meets the later, quicker failures first in time.
const BadPackage kBadPackages[] = {
    {"a slow bad CRC before quick data errors",
     [](ZipWriter& w) {
       w.Add("slow.bin", Text(6u << 20, 1), {.deflate = true, .crc32 = 1});
       for (int i = 0; i < 20; ++i) BadDeflate(w, "quick" + std::to_string(i));
     },
     update::CrcMismatchMessage("slow.bin")},
    {"a quick data error before slow bad CRCs",
     [](ZipWriter& w) {
       w.Add("good.bin", Text(2u << 20, 2), {.deflate = true});
       BadDeflate(w, "quick");
       for (int i = 0; i < 3; ++i) {
         w.Add("slow" + std::to_string(i), Text(2u << 20, i), {.deflate = true, .crc32 = 1});
       }
     },
     "data error"},
    {"a streamed bad CRC before data cut short",
     [](ZipWriter& w) {
       w.Add("streamed.bin", Text(kStreamed, 3), {.deflate = true, .crc32 = 1});
       w.Add("cut.bin", "short", {.uncompressed_size = 1u << 20});
     },
     update::CrcMismatchMessage("streamed.bin")},
    // The directory in the way is found before any entry decodes, yet an earlier entry's failure
    // comes first.
    {"a bad CRC before a directory in the way",
     [](ZipWriter& w) {
       w.Add("first.bin", Text(4u << 20, 4), {.deflate = true, .crc32 = 1});
       w.Add("taken", "a file where a directory is");
     },
     update::CrcMismatchMessage("first.bin")},
    {"a directory in the way before a bad CRC",
     [](ZipWriter& w) {
       w.Add("taken", "a file where a directory is");
       w.Add("later.bin", Text(1u << 20, 5), {.deflate = true, .crc32 = 1});
     },
     "taken\""},
    // Entry a is staged while a is no directory yet; a/b then makes it one, which only the commit
    // would refuse. The bad CRC after both is what fails.
    {"a file that a later entry's directory replaces, then a bad CRC",
     [](ZipWriter& w) {
       w.Add("a", "file a");
       w.Add("a/b", "file b");
       w.Add("last.bin", "data", {.deflate = true, .crc32 = 1});
     },
     update::CrcMismatchMessage("last.bin")},
};

class ParallelExtractionFailure : public testing::TestWithParam<BadPackage> {};

TEST_P(ParallelExtractionFailure, IsTheFirstInArchiveOrderAndLeavesNothingBehind) {
  ZipWriter w;
  w.Add("keep.txt", "new content", {.deflate = true});
  w.Add("new/dir/f.txt", "f");
  GetParam().entries(w);
  const std::string package = w.Finish();
  std::string sequential;
  for (const unsigned workers : {1u, kThreads}) {
    SCOPED_TRACE(std::to_string(workers) + " threads");
    const TempDir dir;
    testing_support::WriteFile(dir.path() / "keep.txt", "old content");
    fs::create_directory(dir.path() / "taken");
    const auto before = Snapshot(dir.path());
    std::string failure = Extract(package, dir.path(), workers);
    EXPECT_NE(failure.find(GetParam().failure), std::string::npos) << failure;
    // The same message but for the directory's name.
    if (const auto at = failure.find(dir.path().string()); at != std::string::npos) {
      failure.replace(at, dir.path().string().size(), "<dir>");
    }
    if (workers == 1) sequential = failure;
    EXPECT_EQ(failure, sequential);
    EXPECT_TRUE(Snapshot(dir.path()) == before) << "the directory changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Packages, ParallelExtractionFailure, testing::ValuesIn(kBadPackages),
                         [](const auto& row) {
                           std::string name = row.param.label;
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
