// Bytes in, standing as the commit journal an interrupted run left in an install directory, read as
// the next run reads it before completing it. Invariants: every file an entry names lies in the
// install directory, the staged file and the backup beside their target under names of the
// commit's own; and the journal writes back to the same bytes (one of an earlier format to the
// current one: the same lines, those of the first format, which names no size or CRC-32, with them
// as zero, and the end line with the check of the text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
#include "update/zip/whole_inflater.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kFirstHeader = "kelvor commit journal 1\n";
constexpr std::string_view kSecondHeader = "kelvor commit journal 2\n";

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

// The end line of the current format: "end", a tab and the CRC-32 of the text before it.
std::string EndLine(const std::string& before) {
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x",
                static_cast<unsigned>(update::zip::Crc32(
                    0, reinterpret_cast<const unsigned char*>(before.data()), before.size())));
  return std::string("end\t") + crc + "\n";
}

// What the writer makes of a journal of an earlier format: the current header, each line of the
// first format with a zero size and CRC-32, and the end line with the check.
std::string AsWritten(const std::string& text) {
  const bool first = text.starts_with(kFirstHeader);
  if (!first && !text.starts_with(kSecondHeader)) return text;
  std::string written = "kelvor commit journal 3\n";
  std::size_t line = kFirstHeader.size();
  for (std::size_t end; (end = text.find('\n', line)) != std::string::npos; line = end + 1) {
    const std::string content = text.substr(line, end - line);
    written += content == "end" ? EndLine(written) : content + (first ? "\t0\t00000000\n" : "\n");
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
