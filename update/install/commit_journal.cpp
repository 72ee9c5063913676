// See commit_journal.h. The journal is UTF-8 text: a header line, one line per replacement
// (target relative to the install directory with "/" between levels, a package entry's or the
// release record's; the staged file's name; the backup's name or "-"; the staged file's size in
// decimal and its CRC-32 in 8 hex digits; separated by tabs, which no entry name may hold), and
// "end", a tab and the CRC-32 of every byte before that line in 8 hex digits: the size and CRC-32 of
// a line prove its staged file, this one the names themselves, so that a bit flipped in a name on
// the disk never sends a file onto another. The earlier formats, the first without size and CRC-32,
// the second without the check of the text, are still read: a journal an earlier version left must
// still be completed.
#include "update/install/commit_journal.h"

#include <cstdio>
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
#include "update/signature/release_number.h"
#include "update/zip/whole_inflater.h"

namespace update {
namespace {

constexpr std::string_view kHeader = "kelvor commit journal 3";
constexpr std::string_view kSecondHeader = "kelvor commit journal 2";
constexpr std::string_view kFirstHeader = "kelvor commit journal 1";
constexpr std::string_view kNoBackup = "-";
// Far beyond the 65,535 entries an archive can count, each a line of a few hundred bytes.
constexpr std::uint64_t kMaxJournalSize = 64u << 20;

// A CRC-32 as written: 8 lowercase hex digits.
std::string CrcText(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc));
  return text;
}

std::uint32_t TextCrc(std::string_view text) {
  return zip::Crc32(0, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string Format(const std::filesystem::path& root, const std::vector<JournalEntry>& entries) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& entry : entries) {
    const StagedContent content = entry.content.value_or(StagedContent{});
    text += GenericUtf8(entry.target.lexically_relative(root)) + "\t" + GenericUtf8(entry.staged.filename()) +
            "\t" + (entry.backup.empty() ? std::string(kNoBackup) : GenericUtf8(entry.backup.filename())) +
            "\t" + std::to_string(content.size) + "\t" + CrcText(content.crc32) + "\n";
  }
  return text + std::string(kRecordEnd) + "\t" + CrcText(TextCrc(text)) + "\n";
}

// The text of a journal of the current format with its check proved and taken off, ending in "end"
// as the earlier formats do; nothing when the check fails. Text of another format as it is.
std::optional<std::string> Checked(std::string_view text) {
  if (!text.starts_with(std::string(kHeader) + "\n") || !text.ends_with("\n")) return std::string(text);
  const auto last = text.rfind('\n', text.size() - 2);
  const std::string_view body = text.substr(0, last + 1);
  if (text.substr(last + 1) != std::string(kRecordEnd) + "\t" + CrcText(TextCrc(body)) + "\n")
    return std::nullopt;
  return std::string(body) + std::string(kRecordEnd) + "\n";
}

// The CRC-32 as written: 8 lowercase hex digits.
std::optional<std::uint32_t> ParseCrc(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      value = value << 4 | static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value = value << 4 | static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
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
    // The size in the one decimal spelling the writer makes, as a release number is read: a size
    // too large or spelt otherwise is no journal of ours, never another size.
    const auto size = ParseReleaseNumber(fields[3]);
    const auto crc = ParseCrc(fields[4]);
    if (!size || !crc) return std::nullopt;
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

std::optional<std::vector<JournalEntry>> Parse(const std::filesystem::path& root, std::string_view written) {
  const auto text = Checked(written);
  if (!text) return std::nullopt;
  const auto lines = RecordLines(*text, {kHeader, kSecondHeader, kFirstHeader});
  if (!lines) return std::nullopt;
  const bool verified = lines->front() != kFirstHeader;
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

// The whole text of journal; nothing when it is too large to be one.
std::optional<std::string> ReadWhole(const std::filesystem::path& journal) {
  try {
    return ReadRecordFile(journal, kMaxJournalSize);
  } catch (const EFOpenError& failure) {
    throw EFExamineError(failure.Message(), failure.Cause());
  } catch (const EStreamError&) {
    throw EFExamineError(CannotOpenFileMessage(FullPath(journal), kStreamReadError));
  }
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
  const platform::PathKind kind = platform::ExamineStatus(journal).kind;
  if (kind == platform::PathKind::kNone) return std::nullopt;
  if (kind != platform::PathKind::kFile) throw EFOpenError(DamagedJournalMessage(FullPath(journal)));
  const auto text = ReadWhole(journal);
  auto entries = text ? Parse(root, *text) : std::nullopt;
  if (!entries) throw EFOpenError(DamagedJournalMessage(FullPath(journal)));
  return entries;
}

bool JournalLeft(const std::filesystem::path& root) {
  try {
    return platform::ExamineStatus(JournalPath(root)).kind != platform::PathKind::kNone;
  } catch (const EFExamineError&) {
    return true;
  }
}

bool TryRemoveJournal(const std::filesystem::path& root) {
  return platform::TryRemoveFile(JournalPath(root));
}

}  // namespace update
