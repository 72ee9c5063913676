// The hand-over on packages built by the test ZIP writer: saving, unpacking all or nothing,
// deleting the package and the quit request; a link swapped in at a directory level. The POSIX file
// rules are in installation_posix_test.cpp.
#include "update/install/installation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/directory_link.h"
#include "tests/support/fake_response.h"
#include "tests/support/package_fixture.h"
#include "tests/support/recording_view.h"
#include "tests/support/run_program.h"
#include "tests/support/zip_writer.h"
#include "update/failure_texts.h"
#include "update/install/commit_journal.h"
#include "update/install/install_lock.h"
#include "update/install/temp_name.h"
#include "update/install/zip_extraction.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"
#include "update/run/update_run.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::WriteFile;
using testing_support::ZipWriter;

using Installation = testing_support::PackageFixture;

TEST_F(Installation, UnpacksEveryEntryDeletesThePackageAndQuits) {
  ZipWriter w;
  w.Add("top.txt", "stored");
  w.Add("a/b/c/deep.txt", std::string(200000, 'x') + "end", {.deflate = true});
  w.Add("win\\style.txt", "backslash", {.deflate = true});
  w.Add("data/", "");
  w.Add("empty.txt", "");
  w.Add("\xC3\xBC.txt", "utf8", {.utf8 = true});
  w.Add("\x81-437.txt", "cp437");
  w.Add("sub/../up.txt", "resolved");
  w.Add("twice.txt", "first");
  w.Add("twice.txt", "second");
  ASSERT_EQ(Install(w.Finish()), "");

  const std::map<std::string, std::string> expected = {
      {"top.txt", "stored"},
      {"a", "<dir>"},
      {"a/b", "<dir>"},
      {"a/b/c", "<dir>"},
      {"a/b/c/deep.txt", std::string(200000, 'x') + "end"},
      {"win", "<dir>"},
      {"win/style.txt", "backslash"},
      {"data", "<dir>"},
      {"empty.txt", ""},
      {"\xC3\xBC.txt", "utf8"},
      {"\xC3\xBC-437.txt", "cp437"},
      {"up.txt", "resolved"},
      {"twice.txt", "second"},
  };
  EXPECT_EQ(Snapshot(work()), expected);  // no package, no temporary files, no sub/
  EXPECT_EQ(terminate_calls(), 1);
}

TEST_F(Installation, EmptyArchiveUnpacksNothingAndHandsOver) {
  const std::string empty_archive = ZipWriter().Finish();
  ASSERT_EQ(empty_archive.size(), 22u);
  EXPECT_EQ(Install(empty_archive), "");
  EXPECT_TRUE(Snapshot(work()).empty());
  EXPECT_EQ(terminate_calls(), 1);
}

TEST_F(Installation, SizesComeFromTheCentralDirectory) {
  ZipWriter w;
  // Inflates to more than recorded: the rest is ignored.
  w.AddRaw("longer.txt", testing_support::RawDeflate("hello world"), 8, testing_support::Crc32("hello"), 5);
  // Stored: the recorded size counts, whatever the compressed size says.
  w.AddRaw("stored.txt", "abcdef", 0, testing_support::Crc32("abc"), 3);
  ASSERT_EQ(Install(w.Finish()), "");
  EXPECT_EQ(ReadFile("longer.txt"), "hello");
  EXPECT_EQ(ReadFile("stored.txt"), "abc");
}

TEST_F(Installation, MixedFlagArchiveKeepsEachEntrysName) {
  ZipWriter w;
  w.Add("\xE4\xB8\xAD\xE6\x96\x87.txt", "chinese", {.utf8 = true});
  w.Add("ascii.txt", "plain");
  ASSERT_EQ(Install(w.Finish()), "");
  EXPECT_EQ(ReadFile(update::Utf8Path("\xE4\xB8\xAD\xE6\x96\x87.txt")), "chinese");
  EXPECT_EQ(ReadFile("ascii.txt"), "plain");
}

TEST_F(Installation, RemovesStaleTemporaryFilesOfAnInterruptedRun) {
  std::filesystem::create_directory("lib");
  WriteFile("lib/.kelvor-unpack-abcd1234.tmp", "stale");
  WriteFile(".kelvor-unpack-zz99zz99.tmp", "stale");
  WriteFile(".kelvor-unpack-notours", "product file");
  ZipWriter w;
  w.Add("lib/x.so", "x");
  w.Add("top.txt", "t");
  ASSERT_EQ(Install(w.Finish()), "");
  const std::map<std::string, std::string> expected = {
      {"lib", "<dir>"}, {"lib/x.so", "x"}, {"top.txt", "t"}, {".kelvor-unpack-notours", "product file"}};
  EXPECT_EQ(Snapshot(work()), expected);
}

// A second updater in the folder while the first holds it (an open lock of its own, as another
// process has): the message, and not one file touched, not even the first one's journal, its
// staged files or the package it is saving.
TEST_F(Installation, ASecondUpdaterInTheFolderStopsBeforeTouchingAnything) {
  WriteFile("kelvor.dat", "old");
  WriteFile(".kelvor-unpack-abcd1234.tmp", "new");
  WriteFile(update::kJournalName,
            "kelvor commit journal 1\nkelvor.dat\t.kelvor-unpack-abcd1234.tmp\t-\nend\n");
  WriteFile(update::kPackageFileName, "half saved");
  std::optional<update::InstallLock> first(std::in_place, ".");
  const auto before = Snapshot(work());
  update::UpdateSteps steps;
  steps.os_version = [] { return update::platform::OsVersion{}; };
  steps.lock = [] { update::InstallLock second("."); };
  steps.recover = update::CompleteInterruptedInstallation;
  steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
  steps.head = [](const std::string&) -> update::HTTPResponsePtr {
    ADD_FAILURE() << "no request while another update runs";
    return std::make_shared<testing_support::FakeResponse>(404, 0);
  };
  testing_support::RecordingView view;
  update::AutoUpdate(view, steps);
  EXPECT_EQ(view.calls, std::vector<std::string>{"message " + std::string(update::kAnotherUpdateRunning)});
  EXPECT_EQ(Snapshot(work()), before);
  // Once the first is gone, the folder is free again.
  first.reset();
  EXPECT_NO_THROW(update::InstallLock(".")) << "the lock outlived its holder";
}

// Every failing package here first replaces keep.txt and creates newdir/: after the failure the
// directory must be exactly as before, apart from the saved package.
struct FailureCase {
  const char* label;
  std::string package;
  std::string message;
};

std::ostream& operator<<(std::ostream& out, const FailureCase& c) { return out << c.label; }

std::string GoodStart(ZipWriter& w) {
  w.Add("keep.txt", "new content", {.deflate = true});
  w.Add("newdir/deeper/f.txt", "f");
  return w.Finish();
}

template <typename AddFailingEntry>
std::string Package(AddFailingEntry add) {
  ZipWriter w;
  GoodStart(w);
  add(w);
  return w.Finish();
}

std::string Damaged(std::string bytes, std::size_t at) {
  bytes[at] = 'X';
  return bytes;
}

// The archive with its end record's entry count replaced.
std::string WithEntryCount(std::string bytes, std::uint16_t count) {
  const std::size_t at = bytes.rfind("PK\x05\x06") + 10;
  bytes[at] = static_cast<char>(count & 0xFF);
  bytes[at + 1] = static_cast<char>(count >> 8);
  return bytes;
}

std::string WithComment(std::size_t length) {
  ZipWriter w;
  GoodStart(w);
  w.SetComment(std::string(length, 'c'));
  return w.Finish();
}

std::vector<FailureCase> FailureCases() {
  ZipWriter good;
  const std::string whole = GoodStart(good);
  // A central header whose fixed part runs into the end record.
  const std::string cut_header =
      std::string("PK\x01\x02", 4) + std::string(10, '\0') + WithEntryCount(ZipWriter().Finish(), 1);
  const std::size_t central = whole.size() - 22 - (46 + 8) - (46 + 19);
  return {
      {"empty buffer", "", "Stream read error"},
      {"no zip", "<html><body>Service unavailable</body></html>", "Error reading zip file"},
      {"cut short", whole.substr(0, whole.size() - 30), "Error reading zip file"},
      {"central signature", Damaged(whole, central), "Invalid Zip Central Header signature"},
      {"more entries counted than present", WithEntryCount(whole, 3), "Invalid Zip Central Header signature"},
      {"central header cut short", cut_header, "Error reading zip file"},
      // The end record is searched for in the last 65,535 bytes only.
      {"end record beyond the search window", WithComment(65535 - 22 + 1), "Error reading zip file"},
      {"local signature", Damaged(whole, 0), "Invalid Zip Local Header signature"},
      {"method 12", Package([](ZipWriter& w) { w.Add("x", "x", {.method = 12}); }), "Item not found"},
      {"method 14", Package([](ZipWriter& w) { w.Add("x", "x", {.method = 14}); }), "Item not found"},
      {"bad name UTF-8", Package([](ZipWriter& w) { w.Add("\xC3(", "x", {.utf8 = true}); }),
       "No mapping for the Unicode character exists in the target multi-byte code page"},
      {"bar in name", Package([](ZipWriter& w) { w.Add("a|b", "x"); }), "Invalid characters in path"},
      {"escaping name", Package([](ZipWriter& w) { w.Add("../x.txt", "x"); }),
       "The path format is not supported"},
      {"absolute name", Package([](ZipWriter& w) { w.Add("/x.txt", "x"); }),
       "The path format is not supported"},
      {"drive name", Package([](ZipWriter& w) { w.Add("C:/x.txt", "x"); }),
       "The path format is not supported"},
      {"bad deflate", Package([](ZipWriter& w) { w.AddRaw("x", "\xFF\xFF\xFF\xFF", 8, 0, 10); }),
       "data error"},
      {"deflate ends early",
       Package([](ZipWriter& w) { w.Add("x", "short", {.deflate = true, .uncompressed_size = 50}); }),
       "Stream read error"},
      {"stored data ends early",
       Package([](ZipWriter& w) { w.Add("x", "short", {.uncompressed_size = 1u << 20}); }),
       "Stream read error"},
      {"wrong CRC",
       Package([](ZipWriter& w) { w.Add("lib/x.so", "data", {.deflate = true, .crc32 = 1234}); }),
       update::CrcMismatchMessage("lib/x.so")},
  };
}

TEST_F(Installation, FindsTheEndRecordAtTheEdgeOfTheSearchWindow) {
  ASSERT_EQ(Install(WithComment(65535 - 22)), "");
  EXPECT_EQ(ReadFile("keep.txt"), "new content");
}

class FailedInstallation : public Installation, public testing::WithParamInterface<FailureCase> {};

TEST_P(FailedInstallation, ReportsTheFailureAndLeavesTheProductAsItWas) {
  WriteFile("keep.txt", "old content");
  std::filesystem::create_directory("existing");
  const auto before = Snapshot(work());
  EXPECT_EQ(Install(GetParam().package), GetParam().message);
  auto after = Snapshot(work());
  EXPECT_EQ(after.erase(update::kPackageFileName), 1u) << "the package stays after a failure";
  EXPECT_EQ(after, before);
  EXPECT_EQ(terminate_calls(), 0);
}

INSTANTIATE_TEST_SUITE_P(Packages, FailedInstallation, testing::ValuesIn(FailureCases()));

TEST_F(Installation, CurrentDirectoryOf248CharactersIsTooLong) {
  std::filesystem::path deep = work();
  while (deep.string().size() < 248) deep /= std::string(40, 'd');
  std::filesystem::create_directories(deep);
  testing_support::ScopedCurrentDir in(deep);
  ZipWriter w;
  w.Add("x", "x");
  EXPECT_EQ(Install(w.Finish()), "The specified path is too long");
  EXPECT_FALSE(std::filesystem::exists(deep / "x"));
}

// A directory level swapped for a link after the entries were checked (here while the installation
// sweeps what an earlier run left, before it first reaches the level: the seam's observer swaps it)
// is not followed when the files are written: nothing lands where the link leads, and the product
// stays as it was.
TEST_F(Installation, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  const auto probe = work().parent_path() / "probe";
  const bool links = testing_support::MakeDirectoryLink(probe, outside);
  testing_support::RemoveDirectoryLink(probe);
  if (!links) GTEST_SKIP() << "no directory links here";
  std::filesystem::create_directory("lib");
  WriteFile("lib/a.so", "old");
  WriteFile("keep.txt", "old");
  const std::string stale = ".kelvor-unpack-stale000.tmp";
  WriteFile(stale, "left by an earlier run");
  bool swapped = false;
  std::string outcome;
  {
    using update::platform::SystemCall;
    const update::platform::ScopedFaultPlan swap(
        {.calls = update::platform::kEveryCall,
         .nth = 0,
         .action = update::platform::FaultAction::kProceed,
         .observe = [&](SystemCall call, const std::filesystem::path& subject) {
           if (swapped || call != SystemCall::kRemove || subject != stale) return;
           std::filesystem::rename("lib", "lib.real");
           swapped = testing_support::MakeDirectoryLink("lib", outside);
         }});
    ZipWriter w;
    w.Add("keep.txt", "new");
    w.Add("lib/a.so", "new");
    w.Add("lib/b.so", "new");
    outcome = Install(w.Finish());
  }
  testing_support::RemoveDirectoryLink("lib");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(outcome, update::CannotCreateFileMessage(update::FullPath(update::Utf8Path("lib/a.so")),
                                                     testing_support::LinkedLevelText()));
  EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>{}));
  EXPECT_EQ(ReadFile("keep.txt"), "old");
  EXPECT_EQ(ReadFile("lib.real/a.so"), "old");
}

// The times of a staged file are set on the file itself: a directory swapped for a link at that
// instant leads nowhere, and a file of the same name where the link leads keeps its times.
TEST_F(Installation, FileTimesAreSetOnTheFileNotWhereALinkSwappedInLeads) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  const auto probe = work().parent_path() / "probe";
  const bool links = testing_support::MakeDirectoryLink(probe, outside);
  testing_support::RemoveDirectoryLink(probe);
  if (!links) GTEST_SKIP() << "no directory links here";
  std::filesystem::create_directory("lib");
  std::filesystem::path decoy;
  std::filesystem::file_time_type decoy_time;
  bool swapped = false, level_held = false;
  {
    using update::platform::SystemCall;
    const update::platform::ScopedFaultPlan swap(
        {.calls = update::platform::kEveryCall,
         .nth = 0,
         .action = update::platform::FaultAction::kProceed,
         .observe = [&](SystemCall call, const std::filesystem::path& subject) {
           if (swapped || call != SystemCall::kSetTimes || subject.parent_path() != "lib") return;
           // A file of the staged file's name where the link will lead, with today's times.
           decoy = outside / subject.filename();
           WriteFile(decoy, "outside");
           decoy_time = std::filesystem::last_write_time(decoy);
           // Windows holds the levels an installation uses: there the swap itself is refused.
           std::error_code held;
           std::filesystem::rename("lib", "lib.real", held);
           level_held = static_cast<bool>(held);
           swapped = !level_held && testing_support::MakeDirectoryLink("lib", outside);
         }});
    ZipWriter w;
    w.Add("lib/a.so", "new", {.dos_date = (30 << 9) | (6 << 5) | 1, .dos_time = 0});  // 2010-06-01
    Install(w.Finish());
  }
  if (level_held) {
    EXPECT_EQ(ReadFile("lib/a.so"), "new");
    return;
  }
  testing_support::RemoveDirectoryLink("lib");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(ReadFile(decoy), "outside");
  EXPECT_EQ(std::filesystem::last_write_time(decoy), decoy_time);
}

// A lock the file system will not give (here the fault seam fails it, as a network file system
// or a link at the lock's name does) stops the run before its first change: at once where there
// is something to complete or sweep, otherwise right before the package is saved. A folder with
// nothing new stays silent.
struct UnlockedCase {
  const char* name;
  bool leftover;  // a staged file an earlier run left
  int status;     // what the download answers
  bool downloads;
};

std::ostream& operator<<(std::ostream& out, const UnlockedCase& c) { return out << c.name; }

class UnlockedRun : public Installation, public testing::WithParamInterface<UnlockedCase> {};

TEST_P(UnlockedRun, ChangesNothingAndFailsOnlyWhereItWouldChangeSomething) {
  WriteFile("kelvor.dat", "old");
  if (GetParam().leftover) WriteFile(".kelvor-unpack-abcd1234.tmp", "new");
  const auto before = Snapshot(work());
  ZipWriter w;
  w.Add("kelvor.dat", "new");
  const std::string package = w.Finish();
  bool downloaded = false;
  update::UpdateSteps steps;
  steps.os_version = [] { return update::platform::OsVersion{}; };
  steps.lock = update::LockInstallDirectory;
  steps.recover = update::CompleteInterruptedInstallation;
  steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
  steps.head = [](const std::string&) { return std::make_shared<testing_support::FakeResponse>(404, 0); };
  steps.get = [&](const std::string&, update::TMemoryStream& stream) {
    downloaded = true;
    stream.Write(package.data(), package.size());
    return std::make_shared<testing_support::FakeResponse>(GetParam().status, package.size());
  };
  steps.check_package = [](const update::TMemoryStream&) { return std::optional<std::uint64_t>(); };
  steps.install = update::InstallPackage;
  testing_support::RecordingView view;
  {
    using update::platform::SystemCall;
    const update::platform::ScopedFaultPlan no_lock({.calls = update::platform::CallBit(SystemCall::kLock),
                                                     .nth = 0,
                                                     .action = update::platform::FaultAction::kFail,
                                                     .observe = nullptr});
    update::AutoUpdate(view, steps);
  }
  EXPECT_EQ(downloaded, GetParam().downloads);
  auto after = Snapshot(work());
  after.erase(update::kLockFileName);
  EXPECT_EQ(after, before);
  const std::string prefix = "message Cannot lock file \"" + Full(update::kLockFileName) + "\". ";
  if (GetParam().leftover || GetParam().status == 200) {
    ASSERT_EQ(view.calls.size(), 1u);
    EXPECT_EQ(view.calls.front().substr(0, prefix.size()), prefix);
    EXPECT_GT(view.calls.front().size(), prefix.size()) << "no cause";
  } else {
    EXPECT_EQ(view.calls, std::vector<std::string>{});
  }
  // The next run with the lock completes the work.
  update::LockInstallDirectory();
  EXPECT_FALSE(update::InstallLockMissing());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnlockedRun,
                         testing::Values(UnlockedCase{"NothingLeftNothingNew", false, 404, true},
                                         UnlockedCase{"NothingLeftAPackage", false, 200, true},
                                         UnlockedCase{"AStagedFileLeft", true, 404, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Two updaters, the second unable to take the lock (a link at its name, or the lock failing),
// started at every instant of the first one's installation: it fails before it changes anything
// (at once where the first has left something to complete or sweep, otherwise before it saves its
// package), and the first installs whole.
struct SecondUpdater {
  const char* name;
  bool link_at_the_lock;
};

std::ostream& operator<<(std::ostream& out, const SecondUpdater& c) { return out << c.name; }

class TwoUpdaters : public Installation, public testing::WithParamInterface<SecondUpdater> {};

TEST_P(TwoUpdaters, TheOneWithoutTheLockFailsBeforeItWritesAndNothingMixes) {
  ZipWriter first_package, second_package;
  first_package.Add("kelvor.dat", "first");
  first_package.Add("lib/a.so", "first");
  second_package.Add("kelvor.dat", "second");
  second_package.Add("lib/b.so", "second");
  const auto files = work().parent_path() / "files";
  std::filesystem::create_directory(files);
  WriteFile(files / "second.zip", second_package.Finish());
  const std::string first = first_package.Finish();
  const auto log = files / "second.log";
  // Every instant of the first installation: how many calls it makes.
  int calls = 0;
  {
    const update::platform::ScopedFaultPlan count({.calls = update::platform::kEveryCall,
                                                   .nth = 0,
                                                   .action = update::platform::FaultAction::kProceed,
                                                   .observe = [&](auto, const auto&) { ++calls; }});
    ASSERT_EQ(Install(first), "");
  }
  ASSERT_GT(calls, 0);
  if (GetParam().link_at_the_lock) {
    std::error_code no_links;
    std::filesystem::create_symlink(files / "second.zip", files / "probe", no_links);
    if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  }
  int failed_at_once = 0, failed_before_saving = 0;
  for (int instant = 1; instant <= calls; ++instant) {
    SCOPED_TRACE("second started at call " + std::to_string(instant));
    for (const auto& [name, content] : Snapshot(work())) std::filesystem::remove_all(name);
    WriteFile("kelvor.dat", "old");
    const update::InstallLock held(".");
    if (GetParam().link_at_the_lock) {
      std::filesystem::rename(update::kLockFileName, files / "lock");
      std::filesystem::create_symlink(files / "lock", update::kLockFileName);
    }
    std::vector<std::string> shown;
    int seen = 0;
    const update::platform::ScopedFaultPlan second({
        .calls = update::platform::kEveryCall,
        .nth = 0,
        .action = update::platform::FaultAction::kProceed,
        .observe =
            [&](auto, const auto&) {
              if (++seen != instant) return;
              ASSERT_EQ(
                  testing_support::RunProgram({LOCKED_UPDATE_CHILD, (files / "second.zip").string(),
                                               GetParam().link_at_the_lock ? "plain" : "flock", log.string()},
                                              work()),
                  0);
              std::istringstream lines(ReadFile(log));
              for (std::string line; std::getline(lines, line);) shown.push_back(line);
            },
    });
    EXPECT_EQ(Install(first), "");
    EXPECT_EQ(ReadFile("kelvor.dat"), "first");
    EXPECT_EQ(ReadFile("lib/a.so"), "first");
    EXPECT_FALSE(std::filesystem::exists("lib/b.so"));
    ASSERT_FALSE(shown.empty());
    const bool downloaded = shown.front() == "downloaded";
    (downloaded ? failed_before_saving : failed_at_once) += 1;
    ASSERT_EQ(shown.size(), downloaded ? 2u : 1u);
    const std::string prefix = "message Cannot lock file \"" + Full(update::kLockFileName) + "\". ";
    EXPECT_EQ(shown.back().substr(0, prefix.size()), prefix);
#ifndef _WIN32
    if (GetParam().link_at_the_lock) {
      EXPECT_EQ(shown.back(), prefix + update::kNotAPlainFile);
    }
#endif
    if (GetParam().link_at_the_lock) std::filesystem::remove(update::kLockFileName);
  }
  // Both ways were met: the first's files were there to complete or sweep, or not yet.
  EXPECT_GT(failed_at_once, 0);
  EXPECT_GT(failed_before_saving, 0);
  std::printf("second updater started at %d instants: %d failed at once, %d before saving its package\n",
              calls, failed_at_once, failed_before_saving);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoUpdaters,
                         testing::Values(SecondUpdater{"TheLockFails", false},
                                         SecondUpdater{"ALinkAtTheLock", true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
