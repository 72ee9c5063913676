// The commit cut short at each of its steps. A crash (the process ends right there, in a child)
// followed by the next run: recovery alone, a good package, or a package with a bad CRC; or a
// crash after the journal, then a staged file meddled with before the next run. A failing call (in
// this process) followed by nothing. Every product name holds its old or its new content, never
// nothing, the product is entirely old or entirely new (its release record with it: the record
// names the release the files are), and no staged file, backup or directory the killed run made is
// left. Built for both systems.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_response.h"
#include "tests/support/package_fixture.h"
#include "tests/support/recording_view.h"
#include "tests/support/run_program.h"
#include "tests/support/set_aside_folders.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_journal.h"
#include "update/install/installation.h"
#include "update/install/made_directories.h"
#include "update/install/release_record.h"
#include "update/install/set_aside.h"
#include "update/install/temp_name.h"
#include "update/install/zip_extraction.h"
#include "update/platform/busy_retry.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"
#include "update/run/update_run.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::ScopedCurrentDir;
using testing_support::TempDir;
using testing_support::ZipWriter;
using update::platform::FaultAction;
using update::platform::ScopedFaultPlan;
using update::platform::SystemCall;

using Product = std::map<std::string, std::string>;

// A replaced file, a file the package leaves alone, a new file in an existing directory and one
// in a directory the package makes; and the release record, which the commit replaces with them.
constexpr std::uint64_t kOldRelease = 4;
constexpr std::uint64_t kNewRelease = 5;
const Product kOld = {{"kelvor.dat", "old program"},
                      {"lib/a.so", "old library"},
                      {"lib/keep.so", "kept"},
                      {update::kReleaseRecordName, update::ReleaseRecordText(kOldRelease)}};
const Product kNew = {
    {"kelvor.dat", "new program"},   {"lib/a.so", "new library"},
    {"lib/keep.so", "kept"},         {"lib/c.so", "new file"},
    {"plugins/p.dll", "new plugin"}, {update::kReleaseRecordName, update::ReleaseRecordText(kNewRelease)}};
// The directories of each: an empty one the old product has (which the package names too), and
// two the package makes, one of them an empty directory entry.
using Directories = std::vector<std::string>;
const Directories kOldDirectories = {"data", "lib"};
const Directories kNewDirectories = {"data", "docs", "lib", "plugins", "plugins/sub"};

std::string Package(bool damaged) {
  ZipWriter w;
  w.Add("kelvor.dat", "new program", {.deflate = true});
  w.Add("lib/a.so", "new library", {.crc32 = damaged ? std::optional<std::uint32_t>(1234) : std::nullopt});
  w.Add("lib/c.so", "new file");
  w.Add("data/", "");
  w.Add("plugins/p.dll", "new plugin", {.deflate = true});
  w.Add("plugins/sub/", "");
  w.Add("docs/", "");
  return w.Finish();
}

// Installs the good package from memory as the run does: the failure's text, or "" once installed.
std::string InstallOutcome() {
  update::TMemoryStream package;
  const std::string bytes = Package(false);
  package.Write(bytes.data(), bytes.size());
  try {
    update::InstallPackage(package, kNewRelease, nullptr);
  } catch (const update::Exception& failure) {
    return failure.Message();
  }
  return "";
}

void WriteProduct(const fs::path& dir) {
  for (const auto& [name, content] : kOld) {
    fs::create_directories((dir / name).parent_path());
    testing_support::WriteFile(dir / name, content);
  }
  for (const auto& directory : kOldDirectories) fs::create_directories(dir / directory);
}

Directories DirectoriesIn(const fs::path& dir) {
  Directories directories;
  for (const auto& [name, content] : testing_support::Snapshot(dir)) {
    if (content == "<dir>") directories.push_back(name);
  }
  return directories;
}

// The product names of both versions as they are in dir; a missing one is left out.
Product ProductIn(const fs::path& dir) {
  Product product;
  for (const Product* version : {&kOld, &kNew}) {
    for (const auto& [name, content] : *version) {
      if (fs::exists(dir / name)) product[name] = ReadFile(dir / name);
    }
  }
  return product;
}

// Each name of the old product still there with its old or its new content; each new name absent
// or complete.
void ExpectEachNameOldOrNew(const fs::path& dir) {
  for (const auto& [name, content] : kNew) {
    const auto old = kOld.find(name);
    if (old == kOld.end() && !fs::exists(dir / name)) continue;
    const std::string now = ReadFile(dir / name);
    EXPECT_TRUE(now == content || (old != kOld.end() && now == old->second)) << name << ": " << now;
  }
}

// Staged files and backups anywhere in dir: what the next run must have swept.
// Names only: a set-aside folder may hold a fifo, which no one may open.
std::vector<std::string> Leftovers(const fs::path& dir) {
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (update::IsTempName(entry.path().filename().string())) {
      left.push_back(entry.path().lexically_relative(dir).generic_string());
    }
  }
  std::sort(left.begin(), left.end());
  return left;
}

#ifdef _WIN32
constexpr int kBusy = 32;  // ERROR_SHARING_VIOLATION, what a file held without sharing gives
#else
constexpr int kBusy = EBUSY;
#endif

// Every file-system call of one installation of the package, and how many of them come before the
// journal is in place (its rename included): a commit cut short there is undone, later ones
// completed.
struct CommitSteps {
  std::vector<std::string> labels;
  std::size_t before_journal = 0;
};

CommitSteps TraceCommit() {
  const TempDir dir;
  WriteProduct(dir.path());
  const ScopedCurrentDir in(dir.path());
  CommitSteps steps;
  static constexpr const char* kCallNames[] = {"create directory", "flush",  "write back", "link",
                                               "rename",           "remove", "lock",       "set times"};
  const ScopedFaultPlan trace({.calls = update::platform::kEveryCall,
                               .nth = 0,
                               .action = FaultAction::kProceed,
                               .observe = [&steps](SystemCall call, const fs::path& subject) {
                                 steps.labels.push_back(std::string(kCallNames[static_cast<int>(call)]) +
                                                        " " + subject.generic_string());
                                 if (call == SystemCall::kRename &&
                                     subject.filename() == update::kJournalName) {
                                   steps.before_journal = steps.labels.size();
                                 }
                               }});
  EXPECT_EQ(InstallOutcome(), "") << "the traced installation itself fails";
  return steps;
}

// The product in dir, and a child installation of package there ended before the given step.
void CrashBefore(std::size_t step, const fs::path& package, const fs::path& dir) {
  WriteProduct(dir);
  ASSERT_EQ(
      testing_support::RunProgram(
          {INSTALL_CRASH_CHILD, package.string(), std::to_string(step), std::to_string(kNewRelease)}, dir),
      update::platform::kEndedByFaultSeam);
}

// The next run after the crash: what its download brings.
struct FollowUp {
  const char* name;
  int status;
  bool damaged;
};

std::ostream& operator<<(std::ostream& out, const FollowUp& c) { return out << c.name; }

// The real run with the real recovery and installation; the download answers with status and the
// package.
std::vector<std::string> RunUpdate(const FollowUp& follow_up) {
  const std::string bytes = Package(follow_up.damaged);
  update::UpdateSteps steps;
  steps.os_version = [] { return update::platform::OsVersion{}; };
  steps.recover = update::CompleteInterruptedInstallation;
  steps.read_base_url = [] { return std::string("http://127.0.0.1:1/"); };
  steps.head = [](const std::string&) { return std::make_shared<testing_support::FakeResponse>(404, 0); };
  steps.get = [&](const std::string&, update::TMemoryStream& stream) {
    stream.Write(bytes.data(), bytes.size());
    return std::make_shared<testing_support::FakeResponse>(follow_up.status, bytes.size());
  };
  steps.check_package = [](const update::TMemoryStream&) {
    return std::optional<std::uint64_t>(kNewRelease);
  };
  steps.install = update::InstallPackage;
  testing_support::RecordingView view;
  update::AutoUpdate(view, steps);
  return view.calls;
}

class CommitCrash : public testing::TestWithParam<FollowUp> {};

TEST_P(CommitCrash, LeavesEachNameOldOrNewAndTheNextRunMakesTheProductWhole) {
  const CommitSteps steps = TraceCommit();
  ASSERT_GT(steps.before_journal, 0u);
  const TempDir files;
  const fs::path package = files.path() / "package.zip";
  testing_support::WriteFile(package, Package(false));
  int left_new_directories = 0;
  for (std::size_t step = 1; step <= steps.labels.size(); ++step) {
    SCOPED_TRACE("ended before " + std::to_string(step) + ": " + steps.labels[step - 1]);
    const TempDir dir;
    ASSERT_NO_FATAL_FAILURE(CrashBefore(step, package, dir.path()));
    ExpectEachNameOldOrNew(dir.path());
    if (fs::exists(dir.path() / "plugins/sub")) ++left_new_directories;

    const ScopedCurrentDir in(dir.path());
    const std::vector<std::string> view = RunUpdate(GetParam());
    const bool completed = GetParam().status == 200 && !GetParam().damaged;
    const bool journal_written = step > steps.before_journal;
    EXPECT_EQ(ProductIn(dir.path()), completed || journal_written ? kNew : kOld);
    // The directories the killed run made are gone with its files, empty ones included; those the
    // product had stay, empty or not.
    EXPECT_EQ(DirectoriesIn(dir.path()), completed || journal_written ? kNewDirectories : kOldDirectories);
    EXPECT_FALSE(fs::exists(update::kJournalName));
    EXPECT_FALSE(fs::exists(update::kMadeDirectoriesName));
    // Whatever the download brought, the killed run's staged files and backups are gone.
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    if (completed) {
      EXPECT_EQ(view, std::vector<std::string>{"terminate"});
      // Nothing else is left: no package, no staged file, no backup.
      auto everything = testing_support::Snapshot(dir.path());
      std::erase_if(everything, [](const auto& entry) { return entry.second == "<dir>"; });
      EXPECT_EQ(everything, kNew);
    } else if (GetParam().damaged) {
      EXPECT_EQ(view, std::vector<std::string>{"message " + update::CrcMismatchMessage("lib/a.so")});
    } else {
      EXPECT_EQ(view, std::vector<std::string>{});
    }
  }
  EXPECT_GT(left_new_directories, 0) << "no step left the directories the package makes";
}

INSTANTIATE_TEST_SUITE_P(NextRuns, CommitCrash,
                         testing::Values(FollowUp{"RecoveryAloneNothingNew", 404, false},
                                         FollowUp{"AGoodPackage", 200, false},
                                         FollowUp{"APackageWithABadCrc", 200, true}),
                         [](const auto& row) { return std::string(row.param.name); });

// What happens to a staged file between the crash and the next run: another program removes it
// (an antivirus, a sweep), cuts it short, or puts a link in its place (leading to a file with the
// very content the journal expects); or, where the old file had been moved aside for it (Windows'
// path for a file held open), the staged file goes.
enum class Meddling { kRemoved, kCut, kLink, kMovedAsideStagedGone };

struct MeddlingCase {
  const char* name;
  Meddling meddling;
};

std::ostream& operator<<(std::ostream& out, const MeddlingCase& c) { return out << c.name; }

// Meddles with the first line of dir's journal that still has its staged file (and, for the moved
// aside case, its old file under both names). Whether there was one.
bool Meddle(const fs::path& dir, Meddling meddling, const fs::path& elsewhere) {
  const auto entries = update::ReadJournal(dir);
  if (!entries) return false;
  for (const auto& entry : *entries) {
    if (!fs::exists(fs::symlink_status(entry.staged))) continue;
    const std::string staged_content = ReadFile(entry.staged);
    switch (meddling) {
      case Meddling::kRemoved:
        fs::remove(entry.staged);
        return true;
      case Meddling::kCut:
        fs::resize_file(entry.staged, staged_content.size() / 3);
        return true;
      case Meddling::kLink:
        testing_support::WriteFile(elsewhere, staged_content);
        fs::remove(entry.staged);
        fs::create_symlink(elsewhere, entry.staged);
        return true;
      case Meddling::kMovedAsideStagedGone:
        if (entry.backup.empty() || !fs::exists(entry.backup) || !fs::exists(entry.target)) continue;
        fs::remove(entry.target);
        fs::remove(entry.staged);
        return true;
    }
  }
  return false;
}

class MeddledAfterTheCrash : public testing::TestWithParam<MeddlingCase> {};

TEST_P(MeddledAfterTheCrash, TheNextRunLeavesTheProductEntirelyOldOrNewAndLosesNoOldFile) {
  const CommitSteps steps = TraceCommit();
  const TempDir files;
  const fs::path package = files.path() / "package.zip";
  testing_support::WriteFile(package, Package(false));
  if (GetParam().meddling == Meddling::kLink) {
    std::error_code no_links;
    fs::create_symlink(package, files.path() / "probe", no_links);
    if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  }
  int meddled_steps = 0;
  for (std::size_t step = steps.before_journal + 1; step <= steps.labels.size(); ++step) {
    SCOPED_TRACE("ended before " + std::to_string(step) + ": " + steps.labels[step - 1]);
    const TempDir dir;
    ASSERT_NO_FATAL_FAILURE(CrashBefore(step, package, dir.path()));
    const bool meddled = Meddle(dir.path(), GetParam().meddling, files.path() / "elsewhere");
    meddled_steps += meddled ? 1 : 0;

    const ScopedCurrentDir in(dir.path());
    EXPECT_EQ(RunUpdate({"RecoveryAloneNothingNew", 404, false}), std::vector<std::string>{});
    // A line that cannot be completed takes the whole product back to its old content.
    EXPECT_EQ(ProductIn(dir.path()), meddled ? kOld : kNew);
    EXPECT_EQ(DirectoriesIn(dir.path()), meddled ? kOldDirectories : kNewDirectories);
    EXPECT_FALSE(fs::exists(update::kJournalName));
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  }
  EXPECT_GT(meddled_steps, 0) << "no step left a staged file to meddle with";
}

INSTANTIATE_TEST_SUITE_P(Meddlings, MeddledAfterTheCrash,
                         testing::Values(MeddlingCase{"StagedFileRemoved", Meddling::kRemoved},
                                         MeddlingCase{"StagedFileCutShort", Meddling::kCut},
                                         MeddlingCase{"StagedFileReplacedByALink", Meddling::kLink},
                                         MeddlingCase{"MovedAsideAndItsStagedFileGone",
                                                      Meddling::kMovedAsideStagedGone}),
                         [](const auto& row) { return std::string(row.param.name); });

// A journal no run can read (another version's) stops one run, with its message naming the folder
// it was set aside in as it was; the next run updates.
TEST(UnreadableJournal, IsShownOnceSetAsideAndTheNextRunUpdates) {
  const TempDir dir;
  WriteProduct(dir.path());
  const ScopedCurrentDir in(dir.path());
  const std::string text = "kelvor commit journal 9\nend\n";
  testing_support::WriteFile(update::kJournalName, text);
  const FollowUp good{"AGoodPackage", 200, false};
  const std::vector<std::string> first = RunUpdate(good);
  const auto folders = testing_support::SetAsideFolders(".");
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(first, std::vector<std::string>{
                       "message " + update::SetAsideMessage(
                                        update::DamagedJournalMessage(update::FullPath(update::kJournalName)),
                                        update::FullPath(folders.front().filename()))});
  EXPECT_EQ(ProductIn(dir.path()), kOld);
  EXPECT_EQ(RunUpdate(good), std::vector<std::string>{"terminate"});
  EXPECT_EQ(ProductIn(dir.path()), kNew);
  EXPECT_EQ(testing_support::SetAsideFolders("."), folders);
  EXPECT_EQ(ReadFile(folders.front() / update::kJournalName), text);
}

// The journal damaged after the crash (a disk, a hand, another program): cut short, a line added,
// a directory or a fifo in its place, a temporary name given twice (one line's backup naming
// another's staged file), a bit flipped in a target's name (making it another file of the product
// that the package does not carry, or a name the product does not have); or rewritten in the
// first format, or in the second (which has no check of its text) with a CRC-32 changed. A journal
// that still reads is rolled back; one that does not is set aside with every temporary file.
// Either way no old content is lost: it is at its name, or in the set-aside folder. A good package
// then makes the product whole.
enum class Damage {
  kCut,
  kLineAdded,
  kDirectory,
  kFifo,
  kNameTwice,
  kTargetAnotherFile,
  kTargetNoFile,
  kFirstFormat,
  kCrcChanged
};

struct DamageCase {
  const char* name;
  Damage damage;
  bool readable;  // rolled back; else set aside
};

std::ostream& operator<<(std::ostream& out, const DamageCase& c) { return out << c.name; }

std::vector<std::vector<std::string>> JournalLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream fields_in(line);
    for (std::string field; std::getline(fields_in, field, '\t');) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

std::string JournalText(const std::vector<std::vector<std::string>>& lines) {
  std::string text;
  for (const auto& fields : lines) {
    for (std::size_t i = 0; i < fields.size(); ++i) text += (i ? "\t" : "") + fields[i];
    text += "\n";
  }
  return text;
}

// Damages the journal in the current directory; whether this case can be made here.
bool DamageJournal(Damage damage) {
  const std::string text = ReadFile(update::kJournalName);
  auto lines = JournalLines(text);
  const auto line_of = [&lines](const std::string& target) -> std::vector<std::string>& {
    for (auto& fields : lines) {
      if (fields.front() == target) return fields;
    }
    throw std::runtime_error("no line for " + target);
  };
  switch (damage) {
    case Damage::kCut:
      testing_support::WriteFile(update::kJournalName, text.substr(0, text.size() / 2));
      return true;
    case Damage::kLineAdded:
      lines.insert(lines.end() - 1, std::vector<std::string>{"x"});
      break;
    case Damage::kDirectory:
      fs::remove(update::kJournalName);
      fs::create_directory(update::kJournalName);
      return true;
    case Damage::kFifo:
#ifdef _WIN32
      return false;
#else
      fs::remove(update::kJournalName);
      return ::mkfifo(update::kJournalName, 0600) == 0;
#endif
    case Damage::kNameTwice:
      // The release record's old file kept under kelvor.dat's staged name.
      line_of(update::kReleaseRecordName)[2] = line_of("kelvor.dat")[1];
      break;
    case Damage::kTargetAnotherFile:
      // A file of the product that the package leaves alone.
      line_of("lib/a.so")[0] = "lib/keep.so";
      break;
    case Damage::kTargetNoFile:
      // One bit flipped: 'a' 0x61, 'e' 0x65.
      line_of("lib/a.so")[0] = "lib/e.so";
      break;
    case Damage::kFirstFormat:
      lines.front() = {"kelvor commit journal 1"};
      for (std::size_t i = 1; i + 1 < lines.size(); ++i) lines[i].resize(3);
      lines.back() = {"end"};
      break;
    case Damage::kCrcChanged:
      // A file the old product did not have, in a journal of the format without a check of its own.
      lines.front() = {"kelvor commit journal 2"};
      lines.back() = {"end"};
      line_of("lib/c.so")[4] = "00000000";
      break;
  }
  testing_support::WriteFile(update::kJournalName, JournalText(lines));
  return true;
}

// Every plain file below folder, by content.
std::multiset<std::string> ContentsIn(const fs::path& folder) {
  std::multiset<std::string> contents;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.symlink_status().type() == fs::file_type::regular) contents.insert(ReadFile(entry.path()));
  }
  return contents;
}

class DamagedAfterTheCrash : public testing::TestWithParam<DamageCase> {};

TEST_P(DamagedAfterTheCrash, NoOldContentIsLostAndAGoodPackageMakesTheProductWhole) {
  const CommitSteps steps = TraceCommit();
  const TempDir files;
  const fs::path package = files.path() / "package.zip";
  testing_support::WriteFile(package, Package(false));
  int damaged_steps = 0;
  for (std::size_t step = steps.before_journal + 1; step <= steps.labels.size(); ++step) {
    SCOPED_TRACE("ended before " + std::to_string(step) + ": " + steps.labels[step - 1]);
    const TempDir dir;
    ASSERT_NO_FATAL_FAILURE(CrashBefore(step, package, dir.path()));
    const ScopedCurrentDir in(dir.path());
    if (!fs::exists(update::kJournalName)) continue;
    if (!DamageJournal(GetParam().damage)) GTEST_SKIP() << "no such damage here";
    ++damaged_steps;

    const std::vector<std::string> view = RunUpdate({"RecoveryAloneNothingNew", 404, false});
    EXPECT_FALSE(fs::exists(fs::symlink_status(update::kJournalName)));
    const auto folders = testing_support::SetAsideFolders(".");
    if (GetParam().readable) {
      EXPECT_EQ(view, std::vector<std::string>{});
      EXPECT_EQ(ProductIn(dir.path()), kOld);
      EXPECT_EQ(folders, std::vector<fs::path>{});
      EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    } else {
      ASSERT_EQ(folders.size(), 1u);
      EXPECT_EQ(view,
                std::vector<std::string>{
                    "message " + update::SetAsideMessage(
                                     update::DamagedJournalMessage(update::FullPath(update::kJournalName)),
                                     update::FullPath(folders.front().filename()))});
      ExpectEachNameOldOrNew(dir.path());
      // Every temporary file went with the journal, unchanged.
      for (const auto& left : Leftovers(dir.path())) {
        EXPECT_TRUE(update::IsSetAsideName(fs::path(left).begin()->string())) << left;
      }
      const Product product = ProductIn(dir.path());
      const auto kept = ContentsIn(folders.front());
      for (const auto& [name, content] : kOld) {
        const auto now = product.find(name);
        EXPECT_TRUE((now != product.end() && now->second == content) || kept.contains(content))
            << name << ": its old content is lost";
      }
    }
    // The next run with a good package.
    EXPECT_EQ(RunUpdate({"AGoodPackage", 200, false}), std::vector<std::string>{"terminate"});
    EXPECT_EQ(ProductIn(dir.path()), kNew);
    EXPECT_EQ(testing_support::SetAsideFolders("."), folders);
  }
  EXPECT_GT(damaged_steps, 0) << "no step left a journal to damage";
  std::printf("%s: %d crashes with the journal damaged\n", GetParam().name, damaged_steps);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedAfterTheCrash,
    testing::Values(DamageCase{"JournalCut", Damage::kCut, false},
                    DamageCase{"LineAdded", Damage::kLineAdded, false},
                    DamageCase{"DirectoryInItsPlace", Damage::kDirectory, false},
                    DamageCase{"FifoInItsPlace", Damage::kFifo, false},
                    DamageCase{"NameTwice", Damage::kNameTwice, false},
                    DamageCase{"TargetNameFlippedToAnotherProductFile", Damage::kTargetAnotherFile, false},
                    DamageCase{"TargetNameFlippedToANameNotThere", Damage::kTargetNoFile, false},
                    DamageCase{"FirstFormat", Damage::kFirstFormat, true},
                    DamageCase{"CrcOfANewFileChanged", Damage::kCrcChanged, true}),
    [](const auto& row) { return std::string(row.param.name); });

// The old contents of the product are each somewhere in dir: at their names, under a temporary
// name, or in a folder.
void ExpectNoOldContentLost(const fs::path& dir) {
  const auto kept = ContentsIn(dir);
  for (const auto& [name, content] : kOld)
    EXPECT_TRUE(kept.contains(content)) << name << ": its old content is lost";
}

// A directory the journal names cannot be reached after the crash (the user renamed it): that is
// no sign that its files are missing. The run fails naming a file there and its cause, and keeps
// the journal and every temporary file; once the directory is back, the next run completes.
TEST(UnreachableDirectoryAfterTheCrash, FailsTheRunKeepsEverythingAndTheNextRunCompletes) {
  const CommitSteps steps = TraceCommit();
  const TempDir files;
  const fs::path package = files.path() / "package.zip";
  testing_support::WriteFile(package, Package(false));
  for (std::size_t step = steps.before_journal + 1; step <= steps.labels.size(); ++step) {
    SCOPED_TRACE("ended before " + std::to_string(step) + ": " + steps.labels[step - 1]);
    const TempDir dir;
    ASSERT_NO_FATAL_FAILURE(CrashBefore(step, package, dir.path()));
    const ScopedCurrentDir in(dir.path());
    if (!fs::exists(update::kJournalName)) continue;
    const std::string journal = ReadFile(update::kJournalName);
    fs::rename("lib", "lib.moved");
    const auto before = testing_support::Snapshot(dir.path());

    const std::vector<std::string> view = RunUpdate({"RecoveryAloneNothingNew", 404, false});
    ASSERT_EQ(view.size(), 1u);
    EXPECT_TRUE(view.front().starts_with("message Cannot open file \"" + update::FullPath("lib/")))
        << view.front();
    EXPECT_EQ(ReadFile(update::kJournalName), journal);
    auto after = testing_support::Snapshot(dir.path());
    // Going back is a step of its own that may be taken again: only what lies outside lib may move.
    std::erase_if(after, [](const auto& entry) { return !entry.first.starts_with("lib.moved"); });
    auto moved = before;
    std::erase_if(moved, [](const auto& entry) { return !entry.first.starts_with("lib.moved"); });
    EXPECT_EQ(after, moved);
    ExpectNoOldContentLost(dir.path());

    fs::rename("lib.moved", "lib");
    EXPECT_EQ(RunUpdate({"RecoveryAloneNothingNew", 404, false}), std::vector<std::string>{});
    const Product product = ProductIn(dir.path());
    EXPECT_TRUE(product == kOld || product == kNew);
    EXPECT_FALSE(fs::exists(update::kJournalName));
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
  }
}

// A disk error at any one look recovery takes at a name: it concludes nothing from it. The run
// fails with the journal kept, nothing is lost, and the next run completes.
TEST(DiskErrorDuringRecovery, AtAnyLookLosesNothingAndTheNextRunCompletes) {
  const CommitSteps steps = TraceCommit();
  const TempDir files;
  const fs::path package = files.path() / "package.zip";
  testing_support::WriteFile(package, Package(false));
  int failed_looks = 0;
  for (std::size_t step = steps.before_journal + 1; step <= steps.labels.size(); ++step) {
    for (int look = 1;; ++look) {
      SCOPED_TRACE("ended before " + std::to_string(step) + ": " + steps.labels[step - 1] + ", look " +
                   std::to_string(look) + " failed");
      const TempDir dir;
      ASSERT_NO_FATAL_FAILURE(CrashBefore(step, package, dir.path()));
      const ScopedCurrentDir in(dir.path());
      const bool journal = fs::exists(update::kJournalName);
      int looks = 0;
      std::vector<std::string> view;
      {
        const ScopedFaultPlan fail({.calls = update::platform::CallBit(SystemCall::kExamine),
                                    .nth = look,
                                    .action = FaultAction::kFail,
                                    .observe = [&looks](SystemCall, const fs::path&) { ++looks; }});
        view = RunUpdate({"RecoveryAloneNothingNew", 404, false});
      }
      if (looks < look) break;  // every look of this recovery failed once
      ++failed_looks;
      ExpectEachNameOldOrNew(dir.path());
      if (ProductIn(dir.path()) != kNew) ExpectNoOldContentLost(dir.path());
      if (!view.empty()) {
        EXPECT_EQ(fs::exists(update::kJournalName), journal) << view.front();
      }
      EXPECT_EQ(RunUpdate({"RecoveryAloneNothingNew", 404, false}), std::vector<std::string>{});
      const Product product = ProductIn(dir.path());
      EXPECT_TRUE(product == kOld || product == kNew);
      EXPECT_FALSE(fs::exists(update::kJournalName));
      EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
    }
  }
  EXPECT_GT(failed_looks, 0);
  std::printf("%d recoveries with one look failed\n", failed_looks);
}

#ifndef _WIN32
// A directory moved away during the commit (Windows holds every level it acts in, so that no one
// can): its files cannot be put back, and the journal that can stays for the next run.
TEST(UnreachableDirectoryDuringTheCommit, KeepsTheJournalAndTheNextRunCompletes) {
  const TempDir dir;
  WriteProduct(dir.path());
  const ScopedCurrentDir in(dir.path());
  bool moved = false;
  std::string outcome;
  {
    const ScopedFaultPlan watch({.calls = update::platform::kEveryCall,
                                 .nth = 0,
                                 .action = FaultAction::kProceed,
                                 .observe = [&moved](SystemCall call, const fs::path& subject) {
                                   if (!moved && call == SystemCall::kRename &&
                                       subject.generic_string() == "lib/c.so") {
                                     fs::rename("lib", "lib.moved");
                                     moved = true;
                                   }
                                 }});
    outcome = InstallOutcome();
  }
  ASSERT_TRUE(moved);
  EXPECT_NE(outcome, "");
  EXPECT_TRUE(fs::exists(update::kJournalName)) << outcome;
  ExpectNoOldContentLost(dir.path());
  fs::rename("lib.moved", "lib");
  EXPECT_EQ(RunUpdate({"RecoveryAloneNothingNew", 404, false}), std::vector<std::string>{});
  const Product product = ProductIn(dir.path());
  EXPECT_TRUE(product == kOld || product == kNew);
  EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}
#endif

// What a crash cannot show, a power cut would: data and names must reach the disk in this order.
// Each file and directory is flushed itself (several at once, so in any order within a step);
// Windows flushes files only, its file system logging names and its moves writing through.
TEST(CommitDurability, StagedFilesBeforeTheJournalMovedNamesBeforeItGoes) {
  const std::vector<std::string> steps = TraceCommit().labels;
  const auto at = [&steps](const std::string& label) {
    return static_cast<std::size_t>(std::find(steps.begin(), steps.end(), label) - steps.begin());
  };
  // What is flushed between two steps, by name.
  const auto flushed = [&steps](std::size_t from, std::size_t to) {
    std::multiset<std::string> names;
    for (std::size_t step = from; step < to; ++step) {
      if (steps[step].starts_with("flush ")) names.insert(steps[step].substr(6));
    }
    return names;
  };
  const std::size_t journal = at("rename " + std::string(update::kJournalName));
  const std::size_t first_move = at("rename kelvor.dat"), last_move = at("rename plugins/p.dll");
  const std::size_t journal_gone = at("remove " + std::string(update::kJournalName));
  ASSERT_LT(journal, first_move);
  ASSERT_LT(last_move, journal_gone);
  ASSERT_LT(journal_gone, steps.size());
#ifdef _WIN32
  // The four staged files and the release record, then the journal's first copy.
  EXPECT_EQ(flushed(0, journal).size(), 6u);
  EXPECT_TRUE(flushed(journal, first_move).empty());
  EXPECT_TRUE(flushed(last_move, journal_gone).empty());
#else
  // The journal's first copy is flushed on its own right before its rename; before it, the batch.
  std::size_t journal_copy = journal;
  while (journal_copy > 0 && !steps[journal_copy - 1].starts_with("flush ")) --journal_copy;
  ASSERT_GT(journal_copy, 0u);
  EXPECT_TRUE(update::IsTempName(fs::path(steps[journal_copy - 1].substr(6)).filename().string()));
  // The batch: the four staged files and the release record (temporary names), and the three
  // directories that hold them.
  const std::multiset<std::string> directories = {".", "lib", "plugins"};
  std::multiset<std::string> staged, others;
  for (const auto& name : flushed(0, journal_copy - 1)) {
    (update::IsTempName(fs::path(name).filename().string()) ? staged : others).insert(name);
  }
  EXPECT_EQ(staged.size(), 5u);
  EXPECT_EQ(others, directories);
  EXPECT_EQ(flushed(journal, first_move), std::multiset<std::string>{"."});
  EXPECT_EQ(flushed(last_move, journal_gone), directories);
#endif
}

TEST(CommitFailure, AtAnyStepLeavesTheProductAsItWasOrInstallsItWhole) {
  const CommitSteps steps = TraceCommit();
  for (std::size_t step = 1; step <= steps.labels.size(); ++step) {
    SCOPED_TRACE("failed at " + std::to_string(step) + ": " + steps.labels[step - 1]);
    const TempDir dir;
    WriteProduct(dir.path());
    const auto before = testing_support::Snapshot(dir.path());
    const ScopedCurrentDir in(dir.path());
    std::string outcome;
    {
      const ScopedFaultPlan fail({.calls = update::platform::kEveryCall,
                                  .nth = static_cast<int>(step),
                                  .action = FaultAction::kFail,
                                  .observe = nullptr});
      outcome = InstallOutcome();
    }
    if (outcome.empty()) {
      // Only a call whose failure the installation may pass over failed: a removal, a hint.
      EXPECT_EQ(ProductIn(dir.path()), kNew);
    } else {
      auto after = testing_support::Snapshot(dir.path());
      after.erase(update::kPackageFileName);
      EXPECT_EQ(after, before) << outcome;
    }
  }
}

// How many tries the limit allows one busy file: the first, and one after each pause.
int TriesWithinTheLimit() {
  const update::platform::ScopedBusyPause no_wait([](std::chrono::milliseconds) {});
  update::platform::BusyRetry retry;
  int tries = 1;
  while (retry.PausedBeforeRetry(kBusy)) ++tries;
  return tries;
}

// A move of the commit refused as busy `refusals` times in a row (counted from the limit's tries
// when `from_limit`), then allowed.
struct BusyCase {
  const char* name;
  bool from_limit;
  int refusals;
  bool installed;
};

std::ostream& operator<<(std::ostream& out, const BusyCase& c) { return out << c.name; }

class BusyFile : public testing::TestWithParam<BusyCase> {};

TEST_P(BusyFile, IsWaitedForWithinTheLimitAndOtherwiseLeavesTheProductAsItWas) {
  const CommitSteps steps = TraceCommit();
  const int refusals = GetParam().refusals + (GetParam().from_limit ? TriesWithinTheLimit() : 0);
  int moves = 0;
  for (std::size_t step = steps.before_journal + 1; step <= steps.labels.size(); ++step) {
    const std::string& label = steps.labels[step - 1];
    const bool link = label.starts_with("link ");
    if (!link && !label.starts_with("rename ")) continue;
    // The product file the move is for: a second name is made for the file the next move replaces.
    std::string target = label.substr(label.find(' ') + 1);
    if (link) target = steps.labels[step].substr(std::string("rename ").size());
    ++moves;
    SCOPED_TRACE("refused at " + std::to_string(step) + ": " + label);
    const TempDir dir;
    WriteProduct(dir.path());
    const auto before = testing_support::Snapshot(dir.path());
    const ScopedCurrentDir in(dir.path());
    std::chrono::milliseconds paused{0};
    std::string outcome;
    {
      const update::platform::ScopedBusyPause pause(
          [&paused](std::chrono::milliseconds wait) { paused += wait; });
      const ScopedFaultPlan busy({.calls = update::platform::kEveryCall,
                                  .nth = static_cast<int>(step),
                                  .times = refusals,
                                  .action = FaultAction::kFailBusy,
                                  .observe = nullptr});
      outcome = InstallOutcome();
    }
    if (GetParam().installed) {
      EXPECT_EQ(outcome, "");
      EXPECT_EQ(ProductIn(dir.path()), kNew);
      EXPECT_LE(paused, update::platform::kBusyWaitLimit);
    } else {
      EXPECT_EQ(outcome, update::CannotCreateFileMessage(update::FullPath(update::Utf8Path(target)),
                                                         update::platform::SystemErrorText(kBusy)));
      auto after = testing_support::Snapshot(dir.path());
      after.erase(update::kPackageFileName);
      EXPECT_EQ(after, before);
      EXPECT_EQ(paused, update::platform::kBusyWaitLimit);
    }
  }
  EXPECT_GT(moves, 0);
}

INSTANTIATE_TEST_SUITE_P(Refusals, BusyFile,
                         testing::Values(BusyCase{"OnceThenFree", false, 1, true},
                                         BusyCase{"FreeForTheLastTry", true, -1, true},
                                         BusyCase{"HeldBeyondTheLimit", true, 0, false}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
