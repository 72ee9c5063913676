// See zip_extraction.h.
#include "update/install/zip_extraction.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "update/allocation_seam.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_recovery.h"
#include "update/install/ordered_work.h"
#include "update/install/release_record.h"
#include "update/install/staged_files.h"
#include "update/install/zip_entry_path.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"
#include "update/platform/threads.h"
#include "update/zip/whole_inflater.h"
#include "update/zip/zip_dos_time.h"
#include "update/zip/zip_entry_name.h"
#include "update/zip/zip_entry_stream.h"
#include "update/zip/zip_records.h"

namespace update::zip {
namespace {

constexpr unsigned kMadeOnUnix = 3;
constexpr unsigned kFileTypeMask = 0170000;  // S_IFMT, spelt out: the ZIP field is Unix's on every platform
constexpr unsigned kRegularFile = 0100000;   // S_IFREG
// Each decoding thread may hold a whole entry's output (whole_inflater.h): past a point, more
// threads would cost more memory than they gain.
constexpr unsigned kMostWorkers = 16;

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

PlannedEntry Plan(const PackageBytes& package, const CentralEntry& central,
                  const std::filesystem::path& target, std::set<std::filesystem::path>& plain_levels) {
  PlannedEntry planned;
  planned.central = &central;
  planned.local = ReadLocalHeader(package, central.local_header_offset);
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

// A file entry with its staged file named, ready for any thread to write.
struct FileJob {
  const PlannedEntry* entry;
  const StagedFiles::Staged* staged;
  StagedFiles* files;  // the staged files it is one of
};

// Thrown into a decoding whose entry no longer counts: an earlier one has failed.
struct Abandoned {};

void WriteEntry(const PackageBytes& package, const FileJob& job, unsigned default_mode, EntryDecoder& decoder,
                const std::function<bool()>& abandoned) {
  const PlannedEntry& entry = *job.entry;
  const CentralEntry& central = *entry.central;
  platform::File out = StagedFiles::Create(*job.staged);
  const std::uint32_t crc =
      decoder.Decode(package, entry.local.data_offset, central.method, central.uncompressed_size,
                     [&](const unsigned char* data, std::size_t count) {
                       if (abandoned()) throw Abandoned{};
                       platform::Write(out, data, count);
                     });
  if (crc != central.crc32) throw EZipCrcError(CrcMismatchMessage(entry.name));
  platform::TrySetFileMode(out, FileMode(central, job.staged->replaced_mode, default_mode));
  // Set on the file still open, after its last write. A date that is no calendar value leaves the
  // times the file system gave the file.
  if (const auto time = DosDateTime(entry.local.modification_date, entry.local.modification_time)) {
    platform::TrySetFileTimes(out, job.staged->temp, *time);
  }
  job.files->Complete(*job.staged, std::move(out));
}

// Decodes every job, on up to `workers` threads. Throws the failure of the first job in archive
// order that failed, as decoding them one after the other would have met it.
void WriteEntries(const PackageBytes& package, const std::vector<FileJob>& jobs, unsigned workers) {
  // What a new file gets when its entry carries no Unix permission bits and replaces nothing.
  const unsigned default_mode = platform::DefaultFileMode();
  OrderedWork work(jobs.size());
  const auto threads = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
  platform::RunInParallel(std::max(threads, 1u), [&](unsigned) {
    EntryDecoder decoder;
    while (const auto item = work.Next()) {
      try {
        WriteEntry(package, jobs[*item], default_mode, decoder, [&] { return work.Moot(*item); });
      } catch (...) {
        work.Fail(*item, std::current_exception());
      }
    }
  });
  work.RethrowFirstFailure();
}

// The release record joins the package's files as one more staged file of the same commit.
void StageReleaseRecord(StagedFiles& staged, const std::filesystem::path& target, std::uint64_t release) {
  const std::string text = ReleaseRecordText(release);
  const StagedContent content{
      .size = text.size(),
      .crc32 = Crc32(0, reinterpret_cast<const unsigned char*>(text.data()), text.size())};
  const StagedFiles::Staged& record = staged.Stage(ReleaseRecordPath(target), content);
  platform::File file = StagedFiles::Create(record);
  platform::Write(file, text.data(), text.size());
  staged.Complete(record, std::move(file));
}

}  // namespace

void ExtractZip(std::span<const unsigned char> bytes, const std::filesystem::path& target, unsigned workers,
                const std::optional<std::uint64_t>& release) {
  const PackageBytes package(bytes);
  const std::vector<CentralEntry> entries = ReadCentralDirectory(package, FindEndRecord(package));
  std::vector<PlannedEntry> plan;
  plan.reserve(entries.size());
  std::set<std::filesystem::path> plain_levels;
  for (const auto& central : entries) plan.push_back(Plan(package, central, target, plain_levels));

  // Every call below reaches the same few directories: each is checked and held once.
  const platform::ScopedDirectoryHolds holds;
  // Whatever an interrupted commit left is completed before anything is swept or written.
  CompleteInterruptedCommit(target);
  RemoveLeftovers(target);

  // Directories are made and staged files named here, in archive order, so that what the file
  // system sees up to the writing does not depend on the threads. A failure here counts after
  // every entry before it, which still decode.
  StagedFiles staged(target);
  std::vector<FileJob> jobs;
  std::exception_ptr staging_failure;
  std::vector<std::filesystem::path> directories;
  for (const auto& entry : plan) directories.push_back(entry.directory);
  staged.RecordNewDirectories(directories);
  try {
    for (const auto& entry : plan) {
      staged.CreateDirectories(entry.directory);
      if (entry.is_directory) continue;
      // What decoding will have checked the file holds, for recovery to check again.
      const StagedContent content{.size = entry.central->uncompressed_size, .crc32 = entry.central->crc32};
      jobs.push_back({.entry = &entry, .staged = &staged.Stage(entry.output, content), .files = &staged});
    }
  } catch (const Exception&) {
    staging_failure = std::current_exception();
  }
  WriteEntries(package, jobs, workers > 0 ? workers : std::min(platform::ProcessorCount(), kMostWorkers));
  if (staging_failure) std::rethrow_exception(staging_failure);
  if (release) StageReleaseRecord(staged, target, *release);
  staged.Commit();
}

void ExtractZipFile(const std::filesystem::path& archive, const std::filesystem::path& target,
                    unsigned workers) {
  const ReadOnlyFile file(archive);
  // A 32-bit process cannot address a file of 4 GiB or more: the cast would keep only its low bits.
  if (!std::in_range<std::size_t>(file.Size())) throw EOutOfMemory(kOutOfMemory);
  const auto size = static_cast<std::size_t>(file.Size());
  // Left unfilled: the read fills every byte.
  const auto bytes = NewBlock<unsigned char>(size);
  if (file.ReadAt(0, bytes.get(), size) != size) throw EReadError(kStreamReadError);
  ExtractZip({bytes.get(), size}, target, workers);
}

}  // namespace update::zip
