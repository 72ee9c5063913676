// The hand-over on Windows file rules: a file another program holds open is waited for; held too
// long it stops the update and leaves every file as it was; recovery replaces and puts back a file
// held open as the commit does; a link swapped in at a directory level is not followed; the
// system's texts name what went wrong.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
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

// Runs a command on the host system under wine, through its shell, and waits until done holds
// (wine may report a host process ended before its work shows). Whether done came to hold. Paths in
// the command are the host's (HostPath).
template <typename Done>
bool RunOnHost(const std::string& command, Done&& done) {
  std::wstring line = L"Z:\\bin\\sh -c \"" + std::wstring(command.begin(), command.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  ::WaitForSingleObject(process.hProcess, 10000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  for (int i = 0; i < 200 && !done(); ++i) ::Sleep(50);
  return done();
}

template <typename Function>
Function Kernel32(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

// The host's path of path under wine; "" elsewhere.
std::string HostPath(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unix_name = Kernel32<UnixName>("wine_get_unix_file_name");
  if (!unix_name) return "";
  char* name = unix_name(std::filesystem::absolute(path).c_str());
  const std::string text = name ? name : "";
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A symbolic link to a directory, made by Windows where the user may make one; wine pretends to
// make one and makes nothing, so there the host makes it, which wine shows as a link. Whether one
// was made.
bool MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  constexpr DWORD kDirectoryLink = 1;  // SYMBOLIC_LINK_FLAG_DIRECTORY, past the headers' Windows
  const auto create_link = Kernel32<CreateLink>("CreateSymbolicLinkW");
  if (create_link && create_link(link.c_str(), target.c_str(), kDirectoryLink) && IsLink(link)) return true;
  const std::string host_target = HostPath(target),
                    host_parent = HostPath(link.parent_path().empty() ? "." : link.parent_path());
  return !host_target.empty() &&
         RunOnHost("/bin/ln -s '" + host_target + "' '" + host_parent + "/" + link.filename().string() + "'",
                   [&] { return IsLink(link); });
}

// Removes a link MakeDirectoryLink made, never what it leads to: wine's own removal follows it.
void RemoveDirectoryLink(const std::filesystem::path& link) {
  if (!IsLink(link)) return;
  const std::string host_parent = HostPath(link.parent_path().empty() ? "." : link.parent_path());
  if (host_parent.empty()) {
    ::RemoveDirectoryW(link.c_str());
    return;
  }
  RunOnHost("/bin/rm -f '" + host_parent + "/" + link.filename().string() + "'",
            [&] { return !IsLink(link); });
}

// A directory level swapped for a link after the entries were checked (here while the installation
// makes its directories: the seam's observer swaps it) is not followed when the files are written:
// nothing lands where the link leads, and the product stays as it was.
TEST_F(InstallationWin32, ALinkSwappedInAfterTheCheckIsNotFollowed) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  const auto probe = work().parent_path() / "probe";
  const bool links = MakeDirectoryLink(probe, outside);
  RemoveDirectoryLink(probe);
  if (!links) GTEST_SKIP() << "no directory links here";
  std::filesystem::create_directory("lib");
  WriteFile("lib/a.so", "old");
  WriteFile("keep.txt", "old");
  bool swapped = false;
  std::string outcome;
  {
    using update::platform::SystemCall;
    const update::platform::ScopedFaultPlan swap(
        {.calls = update::platform::kEveryCall,
         .nth = 0,
         .action = update::platform::FaultAction::kProceed,
         .observe = [&](SystemCall call, const std::filesystem::path& subject) {
           if (swapped || call != SystemCall::kCreateDirectory || subject != "lib") return;
           std::filesystem::rename("lib", "lib.real");
           swapped = MakeDirectoryLink("lib", outside);
         }});
    ZipWriter w;
    w.Add("keep.txt", "new");
    w.Add("lib/a.so", "new");
    w.Add("lib/b.so", "new");
    outcome = Install(w.Finish());
  }
  RemoveDirectoryLink("lib");
  ASSERT_TRUE(swapped);
  EXPECT_EQ(outcome, "Cannot create file \"" + Full("lib\\a.so") + "\". " +
                         update::platform::SystemErrorText(ERROR_CANT_ACCESS_FILE));
  EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>{}));
  EXPECT_EQ(ReadFile("keep.txt"), "old");
  EXPECT_EQ(ReadFile("lib.real/a.so"), "old");
}

}  // namespace
