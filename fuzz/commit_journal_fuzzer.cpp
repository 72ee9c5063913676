// Bytes in, standing as the commit journal an interrupted run left in an install directory, read as
// the next run reads it before completing it. Invariants: every file an entry names lies in the
// install directory, the staged file and the backup beside their target under names of the
// commit's own; and the journal writes back to the same bytes (one of the first format, which
// names no size or CRC-32, to the same lines with them as zero).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/no_disk_waits.h"
#include "fuzz/scratch_dir.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_journal.h"
#include "update/install/temp_name.h"
#include "update/platform/file_io.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstHeader = "kelvor commit journal 1\n";

void CheckInside(const fs::path& root, const update::JournalEntry& entry) {
  const fs::path relative = entry.target.lexically_relative(root);
  if (relative.empty() || relative == "." || *relative.begin() == "..")
    fuzzing::Fail("an entry's target lies outside the install directory");
  const fs::path directory = entry.target.parent_path();
  if (entry.staged.parent_path() != directory || !update::IsTempName(entry.staged.filename().string()))
    fuzzing::Fail("a staged file is not a temporary name beside its target");
  if (!entry.backup.empty() &&
      (entry.backup.parent_path() != directory || !update::IsTempName(entry.backup.filename().string())))
    fuzzing::Fail("a backup is not a temporary name beside its target");
}

// What the writer makes of a journal of the first format: the current header, and each line with
// a zero size and CRC-32.
std::string AsWritten(const std::string& text) {
  if (!text.starts_with(kFirstHeader)) return text;
  const std::string current = "kelvor commit journal 2\n";
  std::string written = current;
  std::size_t line = kFirstHeader.size();
  for (std::size_t end; (end = text.find('\n', line)) != std::string::npos; line = end + 1) {
    const std::string_view content(text.data() + line, end - line);
    written += std::string(content) + (content == "end" ? "\n" : "\t0\t00000000\n");
  }
  return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::SkipDiskWaits();
  const fs::path& root = fuzzing::InstallDirectory();
  const fs::path journal = update::JournalPath(root);
  fuzzing::WriteBytes(journal, data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<update::JournalEntry> entries;
  try {
    entries = update::ReadJournal(root).value();
  } catch (const update::Exception& refused) {
    if (refused.Message() != update::DamagedJournalMessage(update::FullPath(journal)))
      fuzzing::Fail("a journal was refused with another message than a damaged journal's");
    return 0;
  }
  const bool first_format = text.starts_with(kFirstHeader);
  for (const auto& entry : entries) {
    CheckInside(root, entry);
    if (entry.content.has_value() == first_format)
      fuzzing::Fail("an entry's content does not match the format");
  }
  update::WriteJournal(root, entries);
  if (fuzzing::ReadBytes(journal) != AsWritten(text))
    fuzzing::Fail("a journal does not write back to its bytes");
  return 0;
}
