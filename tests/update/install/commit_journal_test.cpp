// The journal as written and read back, and recovery refusing a journal this program did not
// write or failing on a move, each with a message that names the file. Built for both systems.
#include "update/install/commit_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/package_fixture.h"
#include "tests/support/temp_dir.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_recovery.h"
#include "update/platform/file_io.h"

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

  testing_support::TempDir dir_;
  testing_support::ScopedCurrentDir in_;
};

TEST_F(CommitJournal, ReadsBackWhatWasWritten) {
  fs::create_directories(update::Utf8Path("\xC3\xBC/\xE4\xB8\xAD"));
  const std::vector<update::JournalEntry> entries = {
      {.target = "kelvor.dat", .staged = kStaged, .backup = ".kelvor-unpack-zzzz9999.tmp"},
      {.target = update::Utf8Path("\xC3\xBC/\xE4\xB8\xAD/new file.dll"),
       .staged = update::Utf8Path("\xC3\xBC/\xE4\xB8\xAD/.kelvor-unpack-0000aaaa.tmp"),
       .backup = {}},
  };
  update::WriteJournal(".", entries);
  const auto read = update::ReadJournal(".");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ((*read)[i].target, entries[i].target);
    EXPECT_EQ((*read)[i].staged, entries[i].staged);
    EXPECT_EQ((*read)[i].backup, entries[i].backup);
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

TEST_P(DamagedJournal, IsRefusedNamingItAndNothingMoves) {
  WriteFile("kelvor.dat", "old");
  WriteFile(kStaged, "new");
  WriteFile(update::kJournalName, GetParam().text);
  EXPECT_EQ(Recover(), update::DamagedJournalMessage(update::FullPath(update::kJournalName)));
  EXPECT_EQ(ReadFile("kelvor.dat"), "old");
  EXPECT_EQ(ReadFile(kStaged), "new");
}

const std::string kHeader = "kelvor commit journal 1\n";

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
        DamagedCase{"TargetOutside", kHeader + "../kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetAbsolute", kHeader + "/kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetUnresolved", kHeader + "lib/../kelvor.dat\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetADirectory", kHeader + "lib/\t" + kStaged + "\t-\nend\n"},
        DamagedCase{"TargetADevice", kHeader + "con\t" + kStaged + "\t-\nend\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(CommitJournal, ADirectoryInTheJournalsPlaceIsRefused) {
  fs::create_directory(update::kJournalName);
  EXPECT_EQ(Recover(), update::DamagedJournalMessage(update::FullPath(update::kJournalName)));
}

TEST_F(CommitJournal, AMoveThatFailsNamesItsTargetAndTheJournalStays) {
  fs::create_directories("plugins/in-use");
  WriteFile("plugins/in-use/file", "x");
  WriteFile(kStaged, "new");
  WriteFile(update::kJournalName, kHeader + "plugins\t" + kStaged + "\t-\nend\n");
  const std::string prefix = "Cannot create file \"" + update::FullPath("plugins") + "\". ";
  EXPECT_EQ(Recover().substr(0, prefix.size()), prefix);
  EXPECT_TRUE(fs::exists(update::kJournalName));
  EXPECT_EQ(ReadFile(kStaged), "new");
}

}  // namespace
