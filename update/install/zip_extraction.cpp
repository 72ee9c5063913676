// See zip_extraction.h.
#include "update/install/zip_extraction.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_recovery.h"
#include "update/install/staged_files.h"
#include "update/install/zip_entry_path.h"
#include "update/platform/platform.h"
#include "update/zip/zip_dos_time.h"
#include "update/zip/zip_entry_name.h"
#include "update/zip/zip_entry_stream.h"
#include "update/zip/zip_records.h"

namespace update::zip {
namespace {

constexpr unsigned kMadeOnUnix = 3;
constexpr unsigned kFileTypeMask = 0170000;  // S_IFMT, spelt out: the ZIP field is Unix's on every platform
constexpr unsigned kRegularFile = 0100000;   // S_IFREG

// One entry, checked and ready to be written.
struct PlannedEntry {
  const CentralEntry* central = nullptr;
  LocalHeader local;
  std::string name;
  std::filesystem::path output;     // the file, or the directory for a directory entry
  std::filesystem::path directory;  // the directory that holds the output
  bool is_directory = false;
};

// Permission bits of a regular file made on Unix: the low 9 bits only, never set-id or sticky. An
// entry without them (made on Windows) keeps the bits of the file it replaces, so an executable
// stays one; a new file gets the process's default.
unsigned FileMode(const CentralEntry& entry, const std::optional<unsigned>& replaced_mode,
                  unsigned default_mode) {
  const unsigned unix_mode = entry.external_attributes >> 16;
  if ((entry.version_made_by >> 8) != kMadeOnUnix || (unix_mode & kFileTypeMask) != kRegularFile) {
    return replaced_mode.value_or(default_mode);
  }
  return unix_mode & 0777;
}

PlannedEntry Plan(const ReadOnlyFile& file, const CentralEntry& central, const std::filesystem::path& target,
                  std::set<std::filesystem::path>& plain_levels) {
  PlannedEntry planned;
  planned.central = &central;
  planned.local = ReadLocalHeader(file, central.local_header_offset);
  if (!IsSupportedMethod(central.method)) throw EZipException(kItemNotFound);
  planned.name = DecodeEntryName(central.name, central.flags);
  const EntryPath path = ConfineEntryPath(planned.name);
  planned.output = (target / path.relative).lexically_normal();
  planned.is_directory = path.is_directory;
  planned.directory = planned.is_directory ? planned.output : planned.output.parent_path();
  if (planned.directory.empty()) planned.directory = target;
  RefuseLinkedLevels(target, planned.directory, plain_levels);
  CheckDirectoryLength(planned.directory);
  return planned;
}

void WriteEntry(const ReadOnlyFile& file, const PlannedEntry& entry, unsigned default_mode,
                StagedFiles& staged) {
  StagedFiles::Staged& out = staged.Stage(entry.output);
  const CentralEntry& central = *entry.central;
  const std::uint32_t crc = DecodeEntry(
      file, entry.local.data_offset, central.method, central.uncompressed_size,
      [&out](const unsigned char* data, std::size_t count) { platform::Write(out.file, data, count); });
  if (crc != central.crc32) throw EZipCrcError(CrcMismatchMessage(entry.name));
  platform::TrySetFileMode(out.file, FileMode(central, out.replaced_mode, default_mode));
  StagedFiles::Complete(out);
  // A date that is no calendar value leaves the times the file system gave the file.
  if (const auto time = DosDateTime(entry.local.modification_date, entry.local.modification_time)) {
    platform::TrySetFileTimes(out.temp, *time);
  }
}

}  // namespace

void ExtractZipFile(const std::filesystem::path& archive, const std::filesystem::path& target) {
  const ReadOnlyFile file(archive);
  const std::vector<CentralEntry> entries = ReadCentralDirectory(file, FindEndRecord(file));
  std::vector<PlannedEntry> plan;
  plan.reserve(entries.size());
  std::set<std::filesystem::path> plain_levels;
  for (const auto& central : entries) plan.push_back(Plan(file, central, target, plain_levels));

  // Whatever an interrupted commit left is completed before anything is swept or written.
  CompleteInterruptedCommit(target);
  std::set<std::filesystem::path> directories;
  for (const auto& entry : plan) {
    if (!entry.is_directory) directories.insert(entry.directory);
  }
  for (const auto& directory : directories) StagedFiles::RemoveStale(directory);

  // What a new file gets when its entry carries no Unix permission bits and replaces nothing.
  const unsigned default_mode = platform::DefaultFileMode();
  StagedFiles staged(target);
  for (const auto& entry : plan) {
    staged.CreateDirectories(entry.directory);
    if (!entry.is_directory) WriteEntry(file, entry, default_mode, staged);
  }
  staged.Commit();
}

}  // namespace update::zip
