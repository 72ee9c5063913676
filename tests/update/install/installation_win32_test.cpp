// The hand-over on Windows file rules: a file another program holds open is waited for; held too
// long it stops the update and leaves every file as it was; recovery replaces and puts back a file
// held open as the commit does; the system's texts name what went wrong.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/support/package_fixture.h"
#include "tests/support/zip_writer.h"
#include "update/exceptions.h"
#include "update/install/commit_journal.h"
#include "update/install/installation.h"
#include "update/install/temp_name.h"
#include "update/platform/busy_retry.h"
#include "update/platform/fault_seam.h"
#include "update/platform/platform.h"
#include "update/zip/whole_inflater.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::WriteFile;
using testing_support::ZipWriter;

using InstallationWin32 = testing_support::PackageFixture;

// Opens file the way a running program holds its files: others may read, not write or delete.
update::platform::File Hold(const std::filesystem::path& file) {
  return update::platform::File(reinterpret_cast<update::platform::File::Native>(
      ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)));
}

TEST_F(InstallationWin32, AFileHeldOpenStopsTheUpdateAndEveryFileStaysAsItWas) {
  WriteFile("first.txt", "old first");
  WriteFile("held.dll", "old held");
  std::filesystem::create_directory("lib");
  WriteFile("lib/last.txt", "old last");
  const auto before = Snapshot(work());
  std::string outcome;
  // Held all along: the pauses, counted instead of waited, run to the limit.
  std::chrono::milliseconds paused{0};
  {
    const update::platform::ScopedBusyPause pause(
        [&paused](std::chrono::milliseconds wait) { paused += wait; });
    const auto held = Hold(work() / "held.dll");
    ASSERT_TRUE(held.valid());
    ZipWriter w;
    w.Add("first.txt", "new first");
    w.Add("new.txt", "new file");
    w.Add("held.dll", "new held");
    w.Add("lib/last.txt", "new last");
    outcome = Install(w.Finish());
  }
  EXPECT_TRUE(outcome.starts_with("Cannot create file \"" + Full("held.dll") + "\". ")) << outcome;
  EXPECT_EQ(paused, update::platform::kBusyWaitLimit);
  auto after = Snapshot(work());
  EXPECT_EQ(after.erase(update::kPackageFileName), 1u);
  EXPECT_EQ(after, before);
  EXPECT_EQ(terminate_calls(), 0);
}

// Closes the handle it is given two seconds after it starts: a virus scanner done with a file.
DWORD WINAPI CloseInTwoSeconds(void* handle) {
  ::Sleep(2000);
  ::CloseHandle(static_cast<HANDLE>(handle));
  return 0;
}

TEST_F(InstallationWin32, AFileHeldForTwoSecondsIsWaitedForAndReplaced) {
  WriteFile("first.txt", "old first");
  WriteFile("held.dll", "old held");
  update::platform::File held = Hold(work() / "held.dll");
  ASSERT_TRUE(held.valid());
  HANDLE closer =
      ::CreateThread(nullptr, 0, CloseInTwoSeconds, reinterpret_cast<void*>(held.Release()), 0, nullptr);
  ASSERT_NE(closer, nullptr);
  ZipWriter w;
  w.Add("first.txt", "new first");
  w.Add("held.dll", "new held");
  const std::string outcome = Install(w.Finish());
  ::WaitForSingleObject(closer, INFINITE);
  ::CloseHandle(closer);
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(ReadFile("first.txt"), "new first");
  EXPECT_EQ(ReadFile("held.dll"), "new held");
  EXPECT_EQ(terminate_calls(), 1);
}

TEST_F(InstallationWin32, ADirectoryInTheWayIsNamedWithTheSystemsText) {
  const std::string denied = update::platform::SystemErrorText(ERROR_ACCESS_DENIED);
  std::filesystem::create_directory("folder");
  ZipWriter entry;
  entry.Add("folder", "x");
  EXPECT_EQ(Install(entry.Finish()), "Cannot create file \"" + Full("folder") + "\". " + denied);
  std::filesystem::remove(update::kPackageFileName);
  std::filesystem::create_directory(update::kPackageFileName);
  EXPECT_EQ(Install(ZipWriter().Finish()),
            "Cannot create file \"" + Full(update::kPackageFileName) + "\". " + denied);
  EXPECT_EQ(terminate_calls(), 0);
}

TEST_F(InstallationWin32, ReplacesFilesOthersOnlyRead) {
  WriteFile("shared.txt", "old");
  const update::platform::File reader(reinterpret_cast<update::platform::File::Native>(::CreateFileW(
      (work() / "shared.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, 0, nullptr)));
  ASSERT_TRUE(reader.valid());
  ZipWriter w;
  w.Add("shared.txt", "new");
  EXPECT_EQ(Install(w.Finish()), "");
  EXPECT_EQ(ReadFile("shared.txt"), "new");
}

// A file others hold, sharing deletion, is moved aside before the new one comes in; when that
// move in fails, the old file returns to its name with the others.
TEST_F(InstallationWin32, AFailureAfterAFileWasMovedAsidePutsItBack) {
  WriteFile("first.txt", "old first");
  WriteFile("shared.txt", "old shared");
  const auto before = Snapshot(work());
  std::string outcome;
  {
    const update::platform::File reader(reinterpret_cast<update::platform::File::Native>(::CreateFileW(
        (work() / "shared.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, 0, nullptr)));
    ASSERT_TRUE(reader.valid());
    // Renames: the journal, first.txt, shared.txt aside, then the new shared.txt in, which fails.
    const update::platform::ScopedFaultPlan fail(
        {.calls = update::platform::CallBit(update::platform::SystemCall::kRename),
         .nth = 4,
         .action = update::platform::FaultAction::kFail,
         .observe = nullptr});
    ZipWriter w;
    w.Add("first.txt", "new first");
    w.Add("shared.txt", "new shared");
    outcome = Install(w.Finish());
  }
  EXPECT_TRUE(outcome.starts_with("Cannot create file \"" + Full("shared.txt") + "\". ")) << outcome;
  auto after = Snapshot(work());
  EXPECT_EQ(after.erase(update::kPackageFileName), 1u);
  EXPECT_EQ(after, before);
}

// Opens file as a running program holds its own: others may read it and move it, not write it.
update::platform::File HoldSharingDeletion(const std::filesystem::path& file) {
  return update::platform::File(reinterpret_cast<update::platform::File::Native>(::CreateFileW(
      file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr)));
}

// Staged files and backups left in the current directory.
std::vector<std::string> Leftovers() {
  std::vector<std::string> left;
  for (const auto& [name, content] : Snapshot(".")) {
    if (update::IsTempName(name)) left.push_back(name);
  }
  return left;
}

update::StagedContent ContentOf(const std::string& text) {
  return {.size = text.size(),
          .crc32 = update::zip::Crc32(0, reinterpret_cast<const unsigned char*>(text.data()), text.size())};
}

// A commit cut short, left as the journal and the files it names, with held.dll held open by
// another program when the next run recovers it. Forward: held.dll still old, its new content
// staged. Back: held.dll new already, its old content under its backup name, but the staged file
// of a later line gone.
struct HeldRecovery {
  const char* name;
  bool forward;
};

std::ostream& operator<<(std::ostream& out, const HeldRecovery& c) { return out << c.name; }

class RecoveryOfAHeldFile : public InstallationWin32, public testing::WithParamInterface<HeldRecovery> {};

TEST_P(RecoveryOfAHeldFile, MovesItAsideAsTheCommitDoesAndEndsEntirelyOldOrNew) {
  const bool forward = GetParam().forward;
  const update::JournalEntry held{.target = "held.dll",
                                  .staged = ".kelvor-unpack-staged01.tmp",
                                  .backup = ".kelvor-unpack-backup01.tmp",
                                  .content = ContentOf("new held")};
  const update::JournalEntry other{.target = "other.txt",
                                   .staged = ".kelvor-unpack-staged02.tmp",
                                   .backup = ".kelvor-unpack-backup02.tmp",
                                   .content = ContentOf("new other")};
  WriteFile("other.txt", "old other");
  if (forward) {
    WriteFile("held.dll", "old held");
    WriteFile(held.staged, "new held");
    WriteFile(other.staged, "new other");
  } else {
    WriteFile("held.dll", "new held");
    WriteFile(held.backup, "old held");
    // other.txt's staged file is gone: that line cannot be completed, so every line goes back.
  }
  update::WriteJournal(".", {held, other});
  std::string outcome;
  {
    const auto holder = HoldSharingDeletion("held.dll");
    ASSERT_TRUE(holder.valid());
    try {
      update::CompleteInterruptedInstallation();
    } catch (const update::Exception& failure) {
      outcome = failure.Message();
    }
  }
  EXPECT_EQ(outcome, "");
  EXPECT_EQ(ReadFile("held.dll"), forward ? "new held" : "old held");
  EXPECT_EQ(ReadFile("other.txt"), forward ? "new other" : "old other");
  // No journal is left, set aside or not; the held file's old or new content went with its holder.
  EXPECT_EQ(Snapshot("."),
            (std::map<std::string, std::string>{{"held.dll", forward ? "new held" : "old held"},
                                                {"other.txt", forward ? "new other" : "old other"}}));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Ways, RecoveryOfAHeldFile,
                         testing::Values(HeldRecovery{"Forward", true}, HeldRecovery{"Back", false}),
                         [](const auto& row) { return std::string(row.param.name); });

// Files whose read-only attribute is set, as old installers and unpacked archives leave them, under
// Windows' own refusals: it neither replaces nor deletes such a file (wine does both).
struct ReadOnlyCase {
  const char* name;
  std::map<std::string, std::string> read_only;  // written before the update, then made read-only
  bool clearing_fails;                           // the system refuses to clear the attribute
  const char* refused;                           // the file the update names when it fails, or ""
  std::map<std::string, std::string> after;      // every name once the update is over
};

std::ostream& operator<<(std::ostream& out, const ReadOnlyCase& c) { return out << c.name; }

class ReadOnlyFiles : public InstallationWin32, public testing::WithParamInterface<ReadOnlyCase> {};

TEST_P(ReadOnlyFiles, AreReplacedAndRemovedOrRefusedAtOnce) {
  const ReadOnlyCase& c = GetParam();
  WriteFile("first.txt", "old first");
  for (const auto& [name, content] : c.read_only) {
    WriteFile(name, content);
    ASSERT_TRUE(::SetFileAttributesW((work() / name).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  const update::platform::ScopedReadOnlyRefusals as_windows;
  std::string outcome;
  std::chrono::milliseconds paused{0};
  {
    const update::platform::ScopedBusyPause pause(
        [&paused](std::chrono::milliseconds wait) { paused += wait; });
    const update::platform::ScopedFaultPlan refuse_clearing(
        {.calls = update::platform::CallBit(update::platform::SystemCall::kSetAttributes),
         .nth = 0,
         .action = c.clearing_fails ? update::platform::FaultAction::kFail
                                    : update::platform::FaultAction::kProceed,
         .observe = nullptr});
    ZipWriter w;
    w.Add("first.txt", "new first");
    w.Add("ro.dll", "new ro");
    outcome = Install(w.Finish());
  }
  if (*c.refused == '\0') {
    EXPECT_EQ(outcome, "");
  } else {
    EXPECT_EQ(outcome, "Cannot create file \"" + Full(c.refused) + "\". " +
                           update::platform::SystemErrorText(ERROR_ACCESS_DENIED));
  }
  // Never waited for: no pause cures a read-only file.
  EXPECT_EQ(paused, std::chrono::milliseconds{0});
  // What a failed update leaves the next start sweeps, whatever its attributes.
  update::CompleteInterruptedInstallation();
  auto after = Snapshot(work());
  after.erase(update::kPackageFileName);
  EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyFiles,
    testing::Values(
        ReadOnlyCase{
            "OldFile", {{"ro.dll", "old ro"}}, false, "", {{"first.txt", "new first"}, {"ro.dll", "new ro"}}},
        ReadOnlyCase{"BackupLeftByAnEarlierRun",
                     {{"ro.dll", "old ro"}, {".kelvor-unpack-leftover.tmp", "older ro"}},
                     false,
                     "",
                     {{"first.txt", "new first"}, {"ro.dll", "new ro"}}},
        ReadOnlyCase{"AttributeTheSystemKeeps",
                     {{"ro.dll", "old ro"}},
                     true,
                     "ro.dll",
                     {{"first.txt", "old first"}, {"ro.dll", "old ro"}}}),
    [](const auto& row) { return std::string(row.param.name); });

// held.dll is held past the commit's wait, so every file goes back; a virus scanner opens
// first.txt the moment it is moved in, and lets go during the undo's own wait or never.
struct HeldUndoCase {
  const char* name;
  int scanner_pauses;        // the undo's pauses the scanner holds first.txt for; 0: to the end
  const char* outcome_file;  // the file the box names
  bool put_back;
  std::map<std::string, std::string> after;  // every name once the next start is over
};

std::ostream& operator<<(std::ostream& out, const HeldUndoCase& c) { return out << c.name; }

class HeldDuringTheUndo : public InstallationWin32, public testing::WithParamInterface<HeldUndoCase> {};

TEST_P(HeldDuringTheUndo, IsWaitedForOrNamedWithTheJournalKeptForTheNextStart) {
  const HeldUndoCase& c = GetParam();
  WriteFile("first.txt", "old first");
  WriteFile("held.dll", "old held");
  std::string outcome;
  bool journal_kept = false;
  int undo_pauses = 0;
  {
    auto holder = Hold(work() / "held.dll");
    ASSERT_TRUE(holder.valid());
    update::platform::File scanner;
    bool moved_in = false;
    std::chrono::milliseconds paused{0};
    const update::platform::ScopedBusyPause pause([&](std::chrono::milliseconds wait) {
      // The commit's pauses come first, up to its limit; the rest are the undo's.
      if (paused >= update::platform::kBusyWaitLimit && ++undo_pauses == c.scanner_pauses) scanner = {};
      paused += wait;
    });
    // The call after first.txt's move in is the first moment a scanner can open it.
    const update::platform::ScopedFaultPlan scan(
        {.calls = 0,
         .nth = 0,
         .action = update::platform::FaultAction::kProceed,
         .observe = [&](update::platform::SystemCall call, const std::filesystem::path& subject) {
           if (moved_in && !scanner.valid() && undo_pauses == 0) {
             scanner = Hold(work() / "first.txt");
           } else if (call == update::platform::SystemCall::kRename && subject.filename() == "first.txt") {
             moved_in = true;
           }
         }});
    ZipWriter w;
    w.Add("first.txt", "new first");
    w.Add("held.dll", "new held");
    outcome = Install(w.Finish());
    journal_kept = std::filesystem::exists(update::JournalPath("."));
  }
  EXPECT_GT(undo_pauses, 0);
  if (c.put_back) {
    EXPECT_TRUE(outcome.starts_with("Cannot create file \"" + Full(c.outcome_file) + "\". ")) << outcome;
  } else {
    EXPECT_EQ(outcome, "Cannot put back file \"" + Full(c.outcome_file) +
                           "\". The program is not in its old state until the updater runs again");
  }
  EXPECT_EQ(journal_kept, !c.put_back);
  EXPECT_EQ(terminate_calls(), 0);
  update::CompleteInterruptedInstallation();
  auto after = Snapshot(work());
  after.erase(update::kPackageFileName);
  EXPECT_EQ(after, c.after);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeldDuringTheUndo,
                         testing::Values(HeldUndoCase{"UndoWaitsThenPutsBack",
                                                      3,
                                                      "held.dll",
                                                      true,
                                                      {{"first.txt", "old first"}, {"held.dll", "old held"}}},
                                         HeldUndoCase{
                                             "UndoCannotFinishTheNextStartCompletes",
                                             0,
                                             "first.txt",
                                             false,
                                             {{"first.txt", "new first"}, {"held.dll", "new held"}}}),
                         [](const auto& row) { return std::string(row.param.name); });

// A virus scanner takes every staged file it can while the files are written, sharing neither
// writing nor deletion, until the commit first waits for it. The flush, made through the handle that wrote
// each file before it closes, is never refused; the moves wait for the scanner.
TEST_F(InstallationWin32, AScannerTakingTheStagedFilesNeverStopsTheFlush) {
  std::map<std::string, std::string> expected;
  ZipWriter w;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "file" + std::to_string(i) + ".txt";
    WriteFile(name, "old");
    w.Add(name, "new " + name);
    expected[name] = "new " + name;
  }
  std::map<std::filesystem::path, update::platform::File> scanned;
  std::atomic<bool> let_go{false};
  int taken = 0;
  std::string outcome;
  {
    const update::platform::ScopedBusyPause pause([&](std::chrono::milliseconds) { let_go = true; });
    const update::platform::ScopedFaultPlan scan(
        {.calls = 0,
         .nth = 0,
         .action = update::platform::FaultAction::kProceed,
         // Each file's times are set as it is written: the others are closed or still open then.
         .observe = [&](update::platform::SystemCall call, const std::filesystem::path&) {
           if (call != update::platform::SystemCall::kSetTimes && !let_go) return;
           if (let_go) {
             scanned.clear();
             return;
           }
           std::error_code error;
           for (const auto& entry : std::filesystem::directory_iterator(work(), error)) {
             const std::string name = entry.path().filename().string();
             if (!update::IsTempName(name) || scanned.contains(name)) continue;
             auto held = Hold(entry.path());
             if (held.valid()) {
               scanned[name] = std::move(held);
               ++taken;
             }
           }
         }});
    outcome = Install(w.Finish());
  }
  EXPECT_GT(taken, 0);
  EXPECT_EQ(outcome, "");
  auto after = Snapshot(work());
  after.erase(update::kPackageFileName);
  EXPECT_EQ(after, expected);
}

}  // namespace
