// The hand-over's POSIX file rules: starting the product, permission bits, dates, symbolic links,
// the system's texts for files that cannot be created, and a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <optional>
#include <thread>

#include "tests/support/package_fixture.h"
#include "tests/support/set_aside_folders.h"
#include "tests/support/zip_writer.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_journal.h"
#include "update/install/installation.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::WriteFile;
using testing_support::ZipWriter;

using Installation = testing_support::PackageFixture;

// A product installed by an earlier (Unix-made) package, updated by a Windows-made one whose entries
// carry no permission bits: it must still start.
TEST_F(Installation, StartsTheUnpackedProductAlsoAfterAWindowsMadeUpdate) {
  const auto marker = work() / "started";
  const std::string product = "#!/bin/sh\necho $0 > '" + marker.string() + "'\n";
  for (const auto& unix_mode : {std::optional<std::uint32_t>(0100755), std::optional<std::uint32_t>()}) {
    SCOPED_TRACE(unix_mode ? "Unix-made" : "Windows-made");
    std::filesystem::remove(marker);
    ZipWriter w;
    w.Add("kelvor.exe", product, {.unix_mode = unix_mode});
    ASSERT_EQ(Install(w.Finish()), "");
    for (int i = 0; i < 1000 && ReadFile(marker).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(ReadFile(marker), "");
  }
  EXPECT_EQ(terminate_calls(), 2);
}

struct ModeCase {
  const char* name;
  std::optional<mode_t> existing;           // the file the entry replaces, if any
  std::optional<std::uint32_t> entry_mode;  // the entry's Unix attributes; none: made on Windows
  mode_t expected;
};

std::ostream& operator<<(std::ostream& out, const ModeCase& c) { return out << c.name; }

class InstalledMode : public Installation, public testing::WithParamInterface<ModeCase> {};

TEST_P(InstalledMode, FollowsTheEntryOrTheFileItReplaces) {
  const ModeCase& c = GetParam();
  const mode_t old_mask = ::umask(022);
  if (c.existing) {
    WriteFile("file", "old");
    ::chmod("file", *c.existing);
  }
  ZipWriter w;
  w.Add("file", "new", {.unix_mode = c.entry_mode});
  const std::string outcome = Install(w.Finish());
  ::umask(old_mask);
  ASSERT_EQ(outcome, "");
  struct stat info {};
  ASSERT_EQ(::lstat("file", &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, c.expected);
}

// Unix-made entries: their regular-file bits, never set-id or sticky; other types (a link, bits
// without a type) count as carrying none. Entries without bits keep the replaced file's, or get
// the default for a new file (0666 less the umask).
INSTANTIATE_TEST_SUITE_P(
    Modes, InstalledMode,
    testing::Values(ModeCase{"WindowsEntryOverAn0755File", 0755, std::nullopt, 0755},
                    ModeCase{"WindowsEntryOverAn0600File", 0600, std::nullopt, 0600},
                    ModeCase{"WindowsEntryOverASetuidFile", 04755, std::nullopt, 0755},
                    ModeCase{"WindowsEntryNewFile", std::nullopt, std::nullopt, 0644},
                    ModeCase{"UnixEntry0100755NewFile", std::nullopt, 0100755, 0755},
                    ModeCase{"UnixEntry0100644OverAn0755File", 0755, 0100644, 0644},
                    ModeCase{"UnixEntry0100600", std::nullopt, 0100600, 0600},
                    ModeCase{"UnixEntrySetuid", std::nullopt, 0104755, 0755},
                    ModeCase{"UnixEntry0755WithoutTypeBitsNewFile", std::nullopt, 0755, 0644},
                    ModeCase{"UnixEntry0755WithoutTypeBitsOverAn0700File", 0700, 0755, 0700},
                    ModeCase{"UnixLinkEntry", std::nullopt, 0120777, 0644}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(Installation, ValidDatesSetTheModificationTimeInvalidOnesInstallAnyway) {
  const struct {
    const char* name;
    std::uint16_t date, time;
    bool sets_time;
  } cases[] = {
      {"valid", (44 << 9) | (2 << 5) | 29, (13 << 11) | (45 << 5) | 15, true},  // 2024-02-29 13:45:30
      {"zero-date", 0, 0, false},
      {"feb-30", (43 << 9) | (2 << 5) | 30, 0, false},
      {"sixty-seconds", (1 << 5) | 1, 30, false},
      {"hour-24", (1 << 5) | 1, 24 << 11, false},
  };
  ZipWriter w;
  for (const auto& c : cases) w.Add(c.name, c.name, {.dos_date = c.date, .dos_time = c.time});
  const std::time_t before = std::time(nullptr) - 5;
  ASSERT_EQ(Install(w.Finish()), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadFile(c.name), c.name);
    struct stat info {};
    ASSERT_EQ(::stat(c.name, &info), 0);
    if (c.sets_time) {
      std::tm local{};
      local.tm_year = 124, local.tm_mon = 1, local.tm_mday = 29;
      local.tm_hour = 13, local.tm_min = 45, local.tm_sec = 30, local.tm_isdst = -1;
      EXPECT_EQ(info.st_mtime, std::mktime(&local));
    } else {
      EXPECT_GE(info.st_mtime, before);
    }
  }
}

TEST_F(Installation, ReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  WriteFile(work() / "outside.txt", "untouched");
  std::filesystem::create_symlink(work() / "outside.txt", work() / "product.dll");
  ZipWriter w;
  w.Add("product.dll", "new");
  ASSERT_EQ(Install(w.Finish()), "");
  EXPECT_FALSE(std::filesystem::is_symlink("product.dll"));
  EXPECT_EQ(ReadFile("product.dll"), "new");
  EXPECT_EQ(ReadFile("outside.txt"), "untouched");
}

// A directory reached through a link, whether it leads inside the install directory or out of
// it, is refused before anything is written, swept or removed: the installation acts only inside
// the install directory itself.
TEST_F(Installation, RefusesEntriesBelowADirectoryLink) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  WriteFile(outside / ".kelvor-unpack-abcd1234.tmp", "looks stale, is not ours");
  std::filesystem::create_directory("real");
  WriteFile("keep.txt", "old");
  std::filesystem::create_directory_symlink(outside, "out");
  std::filesystem::create_directory_symlink("real", "in");
  for (const char* entry : {"out/x.dll", "out/", "in/sub/x.dll", "in/x.dll"}) {
    SCOPED_TRACE(entry);
    auto before = Snapshot(work());
    before.erase(update::kPackageFileName);
    const auto outside_before = Snapshot(outside);
    ZipWriter w;
    w.Add("keep.txt", "new");
    w.Add(entry, "x");
    EXPECT_EQ(Install(w.Finish()), "The path format is not supported");
    auto after = Snapshot(work());
    after.erase(update::kPackageFileName);
    EXPECT_EQ(after, before);
    EXPECT_EQ(Snapshot(outside), outside_before);
  }
}

// Leftovers named like temporary files are removed themselves when they are links; where they lead
// stays untouched.
TEST_F(Installation, SweepRemovesLinksNeverWhatTheyLeadTo) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  WriteFile(outside / ".kelvor-unpack-abcd1234.tmp", "outside");
  WriteFile(outside / "file", "outside");
  std::filesystem::create_directory_symlink(outside, ".kelvor-unpack-dir00000.tmp");
  std::filesystem::create_symlink(outside / "file", ".kelvor-unpack-file0000.tmp");
  ZipWriter w;
  w.Add("x.dll", "x");
  ASSERT_EQ(Install(w.Finish()), "");
  EXPECT_EQ(Snapshot(work()), (std::map<std::string, std::string>{{"x.dll", "x"}}));
  EXPECT_EQ(Snapshot(outside), (std::map<std::string, std::string>{{".kelvor-unpack-abcd1234.tmp", "outside"},
                                                                   {"file", "outside"}}));
}

// A journal naming a file behind a directory link is not followed there.
TEST_F(Installation, RecoveryRefusesAJournalThatLeadsThroughALink) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  WriteFile(outside / "x.dll", "outside");
  WriteFile(outside / ".kelvor-unpack-abcd1234.tmp", "staged elsewhere");
  std::filesystem::create_directory_symlink(outside, "out");
  WriteFile(update::kJournalName,
            "kelvor commit journal 1\nout/x.dll\t.kelvor-unpack-abcd1234.tmp\t-\nend\n");
  const auto outside_before = Snapshot(outside);
  try {
    update::CompleteInterruptedInstallation();
    ADD_FAILURE() << "no failure";
  } catch (const update::Exception& failure) {
    const auto folders = testing_support::SetAsideFolders(".");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(failure.Message(),
              update::SetAsideMessage(update::DamagedJournalMessage(update::FullPath(update::kJournalName)),
                                      update::FullPath(folders.front().filename())));
  }
  EXPECT_EQ(Snapshot(outside), outside_before);
  // Set aside after its failure, to be looked into; the next run goes on.
  EXPECT_FALSE(std::filesystem::exists(update::kJournalName));
  EXPECT_NO_THROW(update::CompleteInterruptedInstallation());
  EXPECT_EQ(Snapshot(outside), outside_before);
}

// The package is saved where its name is, never where a link standing there leads.
TEST_F(Installation, ThePackageSaveDoesNotFollowALink) {
  const auto outside = work().parent_path() / "outside";
  std::filesystem::create_directory(outside);
  WriteFile(outside / "kept.txt", "outside");
  std::filesystem::create_symlink(outside / "kept.txt", update::kPackageFileName);
  ZipWriter w;
  w.Add("x.dll", "x");
  EXPECT_EQ(Install(w.Finish()), "Cannot create file \"" + Full(update::kPackageFileName) +
                                     "\". Too many levels of symbolic links");
  EXPECT_EQ(ReadFile(outside / "kept.txt"), "outside");
  EXPECT_FALSE(std::filesystem::exists("x.dll"));
}

TEST_F(Installation, FilesThatCannotBeCreatedNameTheirFullPath) {
  WriteFile("plain", "a file");
  std::filesystem::create_directory("folder");
  const struct {
    const char* entry;
    std::string message;
  } cases[] = {
      {"plain/b.txt", "Cannot create file \"" + Full("plain/b.txt") + "\". Not a directory"},
      {"folder", "Cannot create file \"" + Full("folder") + "\". Is a directory"},
      {"", "Cannot create file \"" + work().string() + "\". Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    auto before = Snapshot(work());
    before.erase(update::kPackageFileName);
    ZipWriter w;
    w.Add("first.txt", "x");
    w.Add(c.entry, "x");
    EXPECT_EQ(Install(w.Finish()), c.message);
    auto after = Snapshot(work());
    after.erase(update::kPackageFileName);
    EXPECT_EQ(after, before);
  }
  // An entry that becomes a directory for a later entry fails before anything is moved.
  ZipWriter w;
  w.Add("a", "file");
  w.Add("a/b", "file below");
  EXPECT_EQ(Install(w.Finish()), "Cannot create file \"" + Full("a") + "\". Is a directory");
  EXPECT_FALSE(std::filesystem::exists("a"));
}

TEST_F(Installation, ADirectoryInThePackagesPlaceStopsTheSave) {
  std::filesystem::create_directory(update::kPackageFileName);
  ZipWriter w;
  w.Add("x", "x");
  EXPECT_EQ(Install(w.Finish()),
            "Cannot create file \"" + Full(update::kPackageFileName) + "\". Is a directory");
  EXPECT_EQ(terminate_calls(), 0);
}

// A full disk, made with the file size limit so it holds for root too.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limited = old_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
};

TEST_F(Installation, AFullDiskIsAStreamWriteError) {
  WriteFile("keep.txt", "old content");
  ZipWriter big_package;
  big_package.Add("x", std::string(8192, 'x'));
  ZipWriter big_entry;
  big_entry.Add("keep.txt", "new content");
  big_entry.Add("big", std::string(100000, 'x'), {.deflate = true});
  const struct {
    const char* label;
    std::string package;
    bool archive_stays;  // a failed save removes its cut-off archive; a whole one stays
  } cases[] = {{"saving the package", big_package.Finish(), false},
               {"unpacking an entry", big_entry.Finish(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string outcome;
    {
      FileSizeLimit limit(4096);
      outcome = Install(c.package);
    }
    EXPECT_EQ(outcome, "Stream write error");
    EXPECT_EQ(ReadFile("keep.txt"), "old content");
    EXPECT_FALSE(std::filesystem::exists("big"));
    EXPECT_EQ(std::filesystem::exists("kelvor.zip"), c.archive_stays);
  }
  EXPECT_EQ(terminate_calls(), 0);
}

}  // namespace
