// See commit_journal.h. The journal is UTF-8 text: a header line, one line per replacement
// (target relative to the install directory with "/" between levels, a package entry's or the
// release record's; the staged file's name; the backup's name or "-"; the staged file's size in
// decimal and its CRC-32 in 8 hex digits; separated by tabs, which no entry name may hold), and
// "end". The first format, without size and CRC-32, is still read: a journal an earlier version
// left must still be completed.
#include "update/install/commit_journal.h"

#include <cstdio>
#include <limits>
#include <set>
#include <string_view>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/journal_text.h"
#include "update/install/release_record.h"
#include "update/install/temp_name.h"
#include "update/install/zip_entry_path.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {
namespace {

constexpr std::string_view kHeader = "kelvor commit journal 2";
constexpr std::string_view kFirstHeader = "kelvor commit journal 1";
constexpr std::string_view kNoBackup = "-";
// Far beyond the 65,535 entries an archive can count, each a line of a few hundred bytes.
constexpr std::uint64_t kMaxJournalSize = 64u << 20;

std::string Format(const std::filesystem::path& root, const std::vector<JournalEntry>& entries) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& entry : entries) {
    const StagedContent content = entry.content.value_or(StagedContent{});
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(content.crc32));
    text += GenericUtf8(entry.target.lexically_relative(root)) + "\t" + GenericUtf8(entry.staged.filename()) +
            "\t" + (entry.backup.empty() ? std::string(kNoBackup) : GenericUtf8(entry.backup.filename())) +
            "\t" + std::to_string(content.size) + "\t" + crc + "\n";
  }
  return text + std::string(kRecordEnd) + "\n";
}

// Digits only, of the given base, none too many for the value.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base, std::size_t most_digits) {
  if (text.empty() || text.size() > most_digits) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (value > std::numeric_limits<Number>::max()) return std::nullopt;
  return static_cast<Number>(value);
}

// The file a line replaces: a package entry's, confined as the package's own names are, or the
// release record, the one file of the commit's own that a line names. Nothing when the name lies
// outside root or behind a link.
std::optional<std::filesystem::path> Target(const std::filesystem::path& root, std::string_view name,
                                            std::set<std::filesystem::path>& checked) {
  if (name == kReleaseRecordName) return ReleaseRecordPath(root);
  try {
    const zip::EntryPath path = zip::ConfineEntryPath(name);
    if (path.is_directory || path.relative == "." || GenericUtf8(path.relative) != name) return std::nullopt;
    const auto target = (root / path.relative).lexically_normal();
    zip::RefuseLinkedLevels(root, DirectoryOf(target), checked);
    return target;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

// One line back into an entry; nothing when it is not one this program writes, or when its target
// lies outside root or behind a link. verified: the format with size and CRC-32.
std::optional<JournalEntry> ParseLine(const std::filesystem::path& root, std::string_view line, bool verified,
                                      std::set<std::filesystem::path>& checked) {
  const auto fields = SplitText(line, '\t');
  if (fields.size() != (verified ? 5u : 3u) || !IsTempName(fields[1]) ||
      (fields[2] != kNoBackup && !IsTempName(fields[2]))) {
    return std::nullopt;
  }
  JournalEntry entry;
  if (verified) {
    // 20 digits hold any 64-bit size; the CRC-32 is always 8 hex digits.
    const auto size = ParseNumber<std::uint64_t>(fields[3], 10, 20);
    const auto crc = ParseNumber<std::uint32_t>(fields[4], 16, 8);
    if (!size || !crc || fields[4].size() != 8) return std::nullopt;
    entry.content = StagedContent{.size = *size, .crc32 = *crc};
  }
  const auto target = Target(root, fields[0], checked);
  if (!target) return std::nullopt;
  entry.target = *target;
  const auto directory = DirectoryOf(entry.target);
  entry.staged = (directory / Utf8Path(fields[1])).lexically_normal();
  if (fields[2] != kNoBackup) entry.backup = (directory / Utf8Path(fields[2])).lexically_normal();
  return entry;
}

std::optional<std::vector<JournalEntry>> Parse(const std::filesystem::path& root, std::string_view text) {
  const auto lines = RecordLines(text, {kHeader, kFirstHeader});
  if (!lines) return std::nullopt;
  const bool verified = lines->front() == kHeader;
  std::vector<JournalEntry> entries;
  std::set<std::filesystem::path> checked;
  // The commit gives every file one line and every temporary file a name of its own: a name twice
  // would let one line's steps act on another's file.
  std::set<std::filesystem::path> names;
  const auto unique = [&names](const std::filesystem::path& name) {
    return name.empty() || names.insert(name).second;
  };
  for (std::size_t i = 1; i < lines->size(); ++i) {
    auto entry = ParseLine(root, (*lines)[i], verified, checked);
    if (!entry || !unique(entry->target) || !unique(entry->staged) || !unique(entry->backup))
      return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string ReadWhole(const std::filesystem::path& journal) {
  auto text = ReadRecordFile(journal, kMaxJournalSize);
  if (!text) throw EFOpenError(DamagedJournalMessage(FullPath(journal)));
  return std::move(*text);
}

}  // namespace

std::filesystem::path JournalPath(const std::filesystem::path& root) {
  return (root / kJournalName).lexically_normal();
}

void WriteJournal(const std::filesystem::path& root, const std::vector<JournalEntry>& entries) {
  WriteRecordFile(root, JournalPath(root), Format(root, entries), /*durable=*/true);
}

std::optional<std::vector<JournalEntry>> ReadJournal(const std::filesystem::path& root) {
  const auto journal = JournalPath(root);
  const platform::PathKind kind = platform::StatusOf(journal).kind;
  if (kind == platform::PathKind::kNone) return std::nullopt;
  if (kind != platform::PathKind::kFile) throw EFOpenError(DamagedJournalMessage(FullPath(journal)));
  auto entries = Parse(root, ReadWhole(journal));
  if (!entries) throw EFOpenError(DamagedJournalMessage(FullPath(journal)));
  return entries;
}

bool TryRemoveJournal(const std::filesystem::path& root) {
  return platform::TryRemoveFile(JournalPath(root));
}

}  // namespace update
