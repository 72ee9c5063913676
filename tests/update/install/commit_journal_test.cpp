// The journal as written and read back; recovery refusing a journal this program did not write or
// failing on a move, each with a message that names the file, once; and recovery checking each
// staged file before it moves it in. Built for both systems.
#include "update/install/commit_journal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/package_fixture.h"
#include "tests/support/set_aside_folders.h"
#include "tests/support/temp_dir.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_recovery.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"
#include "update/zip/whole_inflater.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

constexpr char kStaged[] = ".kelvor-unpack-abcd1234.tmp";

class CommitJournal : public testing::Test {
 protected:
  CommitJournal() : in_(dir_.path()) {}

  // What recovery reports; "" when it completed.
  static std::string Recover() {
    try {
      update::CompleteInterruptedCommit(".");
    } catch (const update::Exception& failure) {
      return failure.Message();
    }
    return "";
  }

  // What stands at the journal's name in each set-aside folder, in no particular order.
  static std::multiset<std::string> SetAside() {
    std::multiset<std::string> texts;
    for (const auto& folder : testing_support::SetAsideFolders(".")) {
      const auto journal = folder / update::kJournalName;
      texts.insert(fs::is_directory(journal) ? "<dir>" : ReadFile(journal));
    }
    return texts;
  }

  // The message of a damaged journal set aside in the one folder there is.
  static std::string SetAsideDamaged() {
    const auto folders = testing_support::SetAsideFolders(".");
    if (folders.size() != 1) return "no single set-aside folder";
    return update::SetAsideMessage(update::DamagedJournalMessage(update::FullPath(update::kJournalName)),
                                   update::FullPath(folders.front().filename()));
  }

  testing_support::TempDir dir_;
  testing_support::ScopedCurrentDir in_;
};

TEST_F(CommitJournal, ReadsBackWhatWasWritten) {
  fs::create_directories(update::Utf8Path("\xC3\xBC/\xE4\xB8\xAD"));
  const std::vector<update::JournalEntry> entries = {
      {.target = "kelvor.dat",
       .staged = kStaged,
       .backup = ".kelvor-unpack-zzzz9999.tmp",
       .content = update::StagedContent{.size = 18446744073709551615u, .crc32 = 0xffffffff}},
      {.target = update::Utf8Path("\xC3\xBC/\xE4\xB8\xAD/new file.dll"),
       .staged = update::Utf8Path("\xC3\xBC/\xE4\xB8\xAD/.kelvor-unpack-0000aaaa.tmp"),
       .backup = {},
       .content = update::StagedContent{.size = 0, .crc32 = 0x0000002a}},
  };
  update::WriteJournal(".", entries);
  const auto read = update::ReadJournal(".");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*read)[i].target, entries[i].target);
    EXPECT_EQ((*read)[i].staged, entries[i].staged);
    EXPECT_EQ((*read)[i].backup, entries[i].backup);
    ASSERT_TRUE((*read)[i].content);
    EXPECT_EQ((*read)[i].content->size, entries[i].content->size);
    EXPECT_EQ((*read)[i].content->crc32, entries[i].content->crc32);
  }
  EXPECT_TRUE(update::TryRemoveJournal("."));
  EXPECT_FALSE(update::ReadJournal("."));
}

struct DamagedCase {
  const char* name;
  std::string text;
};

std::ostream& operator<<(std::ostream& out, const DamagedCase& c) { return out << c.name; }

class DamagedJournal : public CommitJournal, public testing::WithParamInterface<DamagedCase> {};

// Refused once: set aside as it was with the temporary files, unchanged, for whoever looks into it,
// and the next run goes on.
TEST_P(DamagedJournal, IsRefusedNamingItOnceAndNothingMoves) {
  WriteFile("kelvor.dat", "old");
  WriteFile(kStaged, "new");
  WriteFile(update::kJournalName, GetParam().text);
  const std::string shown = Recover();
  EXPECT_EQ(shown, SetAsideDamaged());
  EXPECT_EQ(ReadFile("kelvor.dat"), "old");
  EXPECT_FALSE(fs::exists(kStaged));
  ASSERT_EQ(testing_support::SetAsideFolders(".").size(), 1u);
  EXPECT_EQ(ReadFile(testing_support::SetAsideFolders(".").front() / kStaged), "new");
  EXPECT_FALSE(fs::exists(update::kJournalName));
  EXPECT_EQ(SetAside(), std::multiset<std::string>{GetParam().text});
  EXPECT_EQ(Recover(), "");
  EXPECT_EQ(ReadFile("kelvor.dat"), "old");
}

std::uint32_t Crc(const std::string& text) {
  return update::zip::Crc32(0, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// As the journal writes it: 8 hex digits.
std::string CrcText(const std::string& text) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(Crc(text)));
  return hex;
}

const std::string kHeader = "kelvor commit journal 1\n";
const std::string kHeader2 = "kelvor commit journal 2\n";
const std::string kHeader3 = "kelvor commit journal 3\n";
const std::string kLine3 = std::string("a.dat\t") + kStaged + "\t-\t3\t00000000\n";

// A journal of the current format: body and the end line with the CRC-32 of body.
std::string WithCheck(const std::string& body) { return body + "end\t" + CrcText(body) + "\n"; }

INSTANTIATE_TEST_SUITE_P(
    Texts, DamagedJournal,
    testing::Values(
        DamagedCase{"Empty", ""}, DamagedCase{"OtherHeader", "journal 2\nend\n"},
        DamagedCase{"NoEnd", kHeader + "kelvor.dat\t" + kStaged + "\t-\n"},
        DamagedCase{"CutInALine", kHeader + "kelvor.dat\t" + kStaged},
        DamagedCase{"TwoFields", kHeader + "kelvor.dat\t" + kStaged + "\nend\n"},
        DamagedCase{"StagedNameNotOurs", kHeader + "kelvor.dat\tkelvor.new\t-\nend\n"},
        DamagedCase{"BackupNameNotOurs", kHeader + "kelvor.dat\t" + kStaged + "\tkelvor.old\nend\n"},
        DamagedCase{"StagedNameWithALevel", kHeader + "kelvor.dat\tsub/" + kStaged + "\t-\nend\n"},
        // Names of the commit's own length with a separator among their letters once passed: the
        // staged file one level down, the backup outside the install directory.
        DamagedCase{"StagedNameWithALevelInItsLetters",
                    kHeader + "kelvor.dat\t.kelvor-unpack-sub/abcd.tmp\t-\nend\n"},
        DamagedCase{"BackupNameLeavingTheInstallDirectory",
                    kHeader + "kelvor.dat\t" + kStaged + "\t.kelvor-unpack-/../../x.tmp\nend\n"},
        DamagedCase{"TargetOutside", kHeader + "../kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetAbsolute", kHeader + "/kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetUnresolved", kHeader + "lib/../kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetADirectory", kHeader + "lib/\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetADevice", kHeader + "con\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetTheLock", kHeader + ".kelvor-update.lock\t" + kStaged + "\t-\nend\n"},
        // The release record is the commit's own only in the install directory, spelt as it writes it.
        DamagedCase{"TargetARecordBelowTheRoot",
                    kHeader2 + "lib/.kelvor-release\t" + kStaged + "\t-\t3\t00000000\nend\n"},
        DamagedCase{"TargetTheRecordInCapitals",
                    kHeader2 + ".KELVOR-RELEASE\t" + kStaged + "\t-\t3\t00000000\nend\n"},
        DamagedCase{"AnotherVersion",
                    std::string("kelvor commit journal 4\nkelvor.dat\t") + kStaged + "\t-\t3\t0\nend\n"},
        // The current format proves its own text: a name changed after it was written (a bit flipped
        // on the disk) would send a staged file onto another file.
        DamagedCase{"CheckMissing", kHeader3 + kLine3 + "end\n"},
        DamagedCase{"CheckInCapitals", kHeader3 + kLine3 + "end\t" + "ABCDEF00\n"},
        DamagedCase{"NameChangedAfterTheCheck",
                    [] {
                      std::string text = WithCheck(kHeader3 + kLine3);
                      text[kHeader3.size()] = 'b';
                      return text;
                    }()},

        DamagedCase{"SecondFormatWithoutProof", kHeader2 + "kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"SizeNotANumber", kHeader2 + "kelvor.dat\t" + kStaged + "\t-\t3x\t00000000\nend\n"},
        // Spellings the writer never makes: one past the largest size, which once read as 0, and a
        // leading zero, which once read as another spelling of 7.
        DamagedCase{"SizeTooLarge",
                    kHeader2 + "kelvor.dat\t" + kStaged + "\t-\t18446744073709551616\t00000000\nend\n"},
        DamagedCase{"SizeWithALeadingZero",
                    kHeader2 + "kelvor.dat\t" + kStaged + "\t-\t007\t00000000\nend\n"},
        DamagedCase{"CrcTooShort", kHeader2 + "kelvor.dat\t" + kStaged + "\t-\t3\t0\nend\n"},
        DamagedCase{"CrcInCapitals", kHeader2 + "kelvor.dat\t" + kStaged + "\t-\t3\tABCDEF00\nend\n"},
        // One line's backup naming another line's staged file would install the old file there.
        DamagedCase{"StagedNameTwice", kHeader2 + "a.dat\t" + kStaged + "\t-\t3\t00000000\nb.dat\t" +
                                           ".kelvor-unpack-zzzz0000.tmp\t" + kStaged +
                                           "\t3\t00000000\nend\n"},
        DamagedCase{"TargetTwice", kHeader2 + "a.dat\t" + kStaged + "\t-\t3\t00000000\na.dat\t" +
                                       ".kelvor-unpack-zzzz0000.tmp\t-\t3\t00000000\nend\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommitJournal, ADirectoryInTheJournalsPlaceIsRefusedOnce) {
  fs::create_directory(update::kJournalName);
  const std::string shown = Recover();
  EXPECT_EQ(shown, SetAsideDamaged());
  EXPECT_EQ(SetAside(), std::multiset<std::string>{"<dir>"});
  EXPECT_EQ(Recover(), "");
}

// Only the newest set-aside folder is kept: a second damaged journal replaces the first folder.
TEST_F(CommitJournal, KeepsOnlyTheNewestSetAsideFolder) {
  WriteFile(update::kJournalName, "first");
  WriteFile(kStaged, "first staged");
  Recover();
  WriteFile(update::kJournalName, "second");
  WriteFile(".kelvor-unpack-zzzz0000.tmp", "second staged");
  const std::string shown = Recover();
  EXPECT_EQ(shown, SetAsideDamaged());
  EXPECT_EQ(SetAside(), std::multiset<std::string>{"second"});
  const auto folders = testing_support::SetAsideFolders(".");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(ReadFile(folders.front() / ".kelvor-unpack-zzzz0000.tmp"), "second staged");
}

// A journal an earlier version set aside beside the journal names files no sweep may take on a
// guess: the sweep moves it and every temporary file into a set-aside folder, silently.
TEST_F(CommitJournal, TheSweepSetsAsideJournalsEarlierVersionsSetAside) {
  const std::string old_aside = std::string(update::kJournalName) + ".set-aside-abcd1234";
  WriteFile(old_aside, "unreadable");
  fs::create_directory("lib");
  WriteFile("lib/" + std::string(kStaged), "the only old copy");
  update::RemoveLeftovers(".");
  EXPECT_FALSE(fs::exists(old_aside));
  EXPECT_FALSE(fs::exists("lib/" + std::string(kStaged)));
  const auto folders = testing_support::SetAsideFolders(".");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(ReadFile(folders.front() / old_aside), "unreadable");
  EXPECT_EQ(ReadFile(folders.front() / "lib" / kStaged), "the only old copy");
}

// A line whose move is refused cannot be completed: the one moved in before it goes back too.
TEST_F(CommitJournal, AMoveThatFailsNamesItsTargetAndPutsTheOldContentBack) {
  fs::create_directories("plugins/in-use");
  WriteFile("plugins/in-use/file", "x");
  WriteFile("kelvor.dat", "old");
  WriteFile(".kelvor-unpack-bbbb0000.tmp", "old");
  WriteFile(".kelvor-unpack-aaaa0000.tmp", "new");
  WriteFile(kStaged, "new");
  WriteFile(update::kJournalName,
            kHeader2 + "kelvor.dat\t.kelvor-unpack-aaaa0000.tmp\t.kelvor-unpack-bbbb0000.tmp\t3\t" +
                CrcText("new") + "\nplugins\t" + kStaged + "\t-\t3\t" + CrcText("new") + "\nend\n");
  const std::string prefix = "Cannot create file \"" + update::FullPath("plugins") + "\". ";
  EXPECT_EQ(Recover().substr(0, prefix.size()), prefix);
  EXPECT_EQ(ReadFile("kelvor.dat"), "old");
  EXPECT_EQ(ReadFile("plugins/in-use/file"), "x");
  EXPECT_FALSE(fs::exists(update::kJournalName));
  EXPECT_EQ(Recover(), "");
}

// A commit cut short after its journal, then its files meddled with: each staged file is checked
// against the size and CRC-32 the journal holds before it is moved in. Any that is not whole, and
// the product goes back to entirely old: nothing mixed, no backup lost.
struct Meddled {
  const char* name;
  bool hard_link_backup;  // a.dat's old file kept under a second name (else moved aside: Windows)
  bool a_moved_in;        // a.dat was replaced before the cut
  const char* a_staged;   // what stands at a.dat's staged name: "new", "cut", "link" or "" (none)
  const char* b_staged;   // the same for b.dat, a new file
  bool new_product;       // the outcome: entirely new, or entirely old
};

std::ostream& operator<<(std::ostream& out, const Meddled& c) { return out << c.name; }

class MeddledCommit : public CommitJournal, public testing::WithParamInterface<Meddled> {};

void Place(const fs::path& file, const std::string& what) {
  if (what == std::string("new")) WriteFile(file, "new content");
  if (what == std::string("cut")) WriteFile(file, "new");
  if (what == std::string("link")) fs::create_symlink("elsewhere", file);
}

TEST_P(MeddledCommit, EndsEntirelyOldOrEntirelyNew) {
  const Meddled& c = GetParam();
  if (c.a_staged == std::string("link") || c.b_staged == std::string("link")) {
    std::error_code no_links;
    fs::create_symlink("x", "probe", no_links);
    if (no_links) GTEST_SKIP() << "no symbolic links here";
    fs::remove("probe");
  }
  WriteFile("elsewhere", "new content");
  constexpr char kStagedA[] = ".kelvor-unpack-aaaa0000.tmp", kBackupA[] = ".kelvor-unpack-bbbb0000.tmp";
  constexpr char kStagedB[] = ".kelvor-unpack-cccc0000.tmp";
  WriteFile("a.dat", "old content");
  if (c.hard_link_backup) {
    fs::create_hard_link("a.dat", kBackupA);
  } else {
    fs::rename("a.dat", kBackupA);
  }
  if (c.a_moved_in) {
    // A new file under the name, as the rename did: the backup keeps the old one.
    fs::remove("a.dat");
    WriteFile("a.dat", "new content");
  }
  Place(kStagedA, c.a_staged);
  Place(kStagedB, c.b_staged);
  const update::StagedContent proof{.size = 11, .crc32 = Crc("new content")};
  update::WriteJournal(".", {{.target = "a.dat", .staged = kStagedA, .backup = kBackupA, .content = proof},
                             {.target = "b.dat", .staged = kStagedB, .backup = {}, .content = proof}});
  EXPECT_EQ(Recover(), "");
  EXPECT_FALSE(fs::exists(update::kJournalName));
  if (c.new_product) {
    EXPECT_EQ(ReadFile("a.dat"), "new content");
    EXPECT_EQ(ReadFile("b.dat"), "new content");
    EXPECT_FALSE(fs::exists(kBackupA));
  } else {
    EXPECT_EQ(ReadFile("a.dat"), "old content");
    EXPECT_FALSE(fs::exists("b.dat"));
    // The old file has one name again; its backup went back or was its second name.
    EXPECT_FALSE(fs::exists(kBackupA));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, MeddledCommit,
                         testing::Values(Meddled{"BothWhole", true, false, "new", "new", true},
                                         Meddled{"OneMovedInTheOtherWhole", true, true, "", "new", true},
                                         Meddled{"NewFileStagedGone", true, true, "", "", false},
                                         Meddled{"NewFileStagedCut", true, false, "new", "cut", false},
                                         Meddled{"NewFileStagedALink", true, false, "new", "link", false},
                                         Meddled{"ReplacedFileStagedGone", true, false, "", "new", false},
                                         Meddled{"ReplacedFileStagedCut", true, false, "cut", "new", false},
                                         Meddled{"ReplacedFileStagedALink", true, false, "link", "new",
                                                 false},
                                         Meddled{"MovedAsideStagedGone", false, false, "", "new", false},
                                         Meddled{"MovedAsideStagedCut", false, false, "cut", "new", false},
                                         Meddled{"MovedAsideStagedWhole", false, false, "new", "new", true}),
                         [](const auto& row) { return std::string(row.param.name); });

// A journal an earlier version wrote, without sizes and CRC-32s, proves no staged file: it is only
// ever rolled back, whatever its staged files hold, its backups being whole old files.
// A disk error looking at a good journal says nothing of it: the run fails, nothing moves or is set
// aside, and the next run completes it.
TEST_F(CommitJournal, ADiskErrorAtTheJournalKeepsEverythingForTheNextRun) {
  WriteFile("a.dat", "old");
  WriteFile(kStaged, "new");
  const std::string journal = WithCheck(kHeader3 + "a.dat\t" + kStaged + "\t-\t3\t" + CrcText("new") + "\n");
  WriteFile(update::kJournalName, journal);
  {
    const update::platform::ScopedFaultPlan fail(
        {.calls = update::platform::CallBit(update::platform::SystemCall::kExamine),
         .nth = 1,
         .action = update::platform::FaultAction::kFail,
         .observe = nullptr});
    const std::string shown = Recover();
    EXPECT_TRUE(shown.starts_with("Cannot open file \"" + update::FullPath(update::kJournalName) + "\". "))
        << shown;
  }
  EXPECT_EQ(ReadFile(update::kJournalName), journal);
  EXPECT_EQ(ReadFile(kStaged), "new");
  EXPECT_EQ(testing_support::SetAsideFolders("."), std::vector<fs::path>{});
  EXPECT_EQ(Recover(), "");
  EXPECT_EQ(ReadFile("a.dat"), "new");
  EXPECT_FALSE(fs::exists(update::kJournalName));
}

TEST_F(CommitJournal, AJournalOfTheFirstFormatIsOnlyRolledBack) {
  WriteFile("kelvor.dat", "old");
  fs::create_hard_link("kelvor.dat", ".kelvor-unpack-bbbb0000.tmp");
  WriteFile(kStaged, "new");
  // b.dat moved in already, cut short.
  WriteFile("b.dat", "ne");
  WriteFile(update::kJournalName, kHeader + "kelvor.dat\t" + kStaged + "\t.kelvor-unpack-bbbb0000.tmp\n" +
                                      "b.dat\t.kelvor-unpack-cccc0000.tmp\t-\nend\n");
  EXPECT_EQ(Recover(), "");
  EXPECT_EQ(ReadFile("kelvor.dat"), "old");
  EXPECT_FALSE(fs::exists("b.dat"));
  EXPECT_FALSE(fs::exists(".kelvor-unpack-bbbb0000.tmp"));
  EXPECT_FALSE(fs::exists(update::kJournalName));
}

}  // namespace
