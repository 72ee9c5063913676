// See commit_journal.h. The journal is UTF-8 text: a header line, one line per replacement
// (target relative to the install directory with "/" between levels, the staged file's name and
// the backup's name or "-", separated by tabs, which no entry name may hold), and "end".
#include "update/install/commit_journal.h"

#include <set>
#include <string_view>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/temp_name.h"
#include "update/install/zip_entry_path.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {
namespace {

constexpr std::string_view kHeader = "kelvor commit journal 1";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kNoBackup = "-";
// Far beyond the 65,535 entries an archive can count, each a line of a few hundred bytes.
constexpr std::uint64_t kMaxJournalSize = 64u << 20;

std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::string Format(const std::filesystem::path& root, const std::vector<JournalEntry>& entries) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& entry : entries) {
    text += Utf8(entry.target.lexically_relative(root)) + "\t" + Utf8(entry.staged.filename()) + "\t" +
            (entry.backup.empty() ? std::string(kNoBackup) : Utf8(entry.backup.filename())) + "\n";
  }
  return text + std::string(kEnd) + "\n";
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// One line back into an entry; nothing when it is not one this program writes, or when its target
// lies outside root or behind a link.
std::optional<JournalEntry> ParseLine(const std::filesystem::path& root, std::string_view line,
                                      std::set<std::filesystem::path>& checked) {
  const auto fields = Split(line, '\t');
  if (fields.size() != 3 || !IsTempName(fields[1]) || (fields[2] != kNoBackup && !IsTempName(fields[2]))) {
    return std::nullopt;
  }
  JournalEntry entry;
  try {
    const zip::EntryPath path = zip::ConfineEntryPath(fields[0]);
    if (path.is_directory || path.relative == "." || Utf8(path.relative) != fields[0]) return std::nullopt;
    entry.target = (root / path.relative).lexically_normal();
    zip::RefuseLinkedLevels(root, DirectoryOf(entry.target), checked);
  } catch (const Exception&) {
    return std::nullopt;
  }
  const auto directory = DirectoryOf(entry.target);
  entry.staged = (directory / Utf8Path(fields[1])).lexically_normal();
  if (fields[2] != kNoBackup) entry.backup = (directory / Utf8Path(fields[2])).lexically_normal();
  return entry;
}

std::optional<std::vector<JournalEntry>> Parse(const std::filesystem::path& root, std::string_view text) {
  if (!text.ends_with("\n")) return std::nullopt;
  text.remove_suffix(1);
  const auto lines = Split(text, '\n');
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd) return std::nullopt;
  std::vector<JournalEntry> entries;
  std::set<std::filesystem::path> checked;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    auto entry = ParseLine(root, lines[i], checked);
    if (!entry) return std::nullopt;
    entries.push_back(std::move(*entry));
  }
  return entries;
}

std::string ReadWhole(const std::filesystem::path& journal) {
  const ReadOnlyFile file(journal);
  if (file.Size() > kMaxJournalSize) throw EFOpenError(DamagedJournalMessage(FullPath(journal)));
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.ReadAt(0, text.data(), text.size()));
  return text;
}

}  // namespace

std::filesystem::path JournalPath(const std::filesystem::path& root) {
  return (root / kJournalName).lexically_normal();
}

void WriteJournal(const std::filesystem::path& root, const std::vector<JournalEntry>& entries) {
  const auto journal = JournalPath(root);
  const auto temp = FreeTempName(root);
  const std::string text = Format(root, entries);
  platform::File file = platform::CreateNew(temp, journal);
  try {
    platform::Write(file, text.data(), text.size());
    file.Close();
    platform::Flush({temp});
    platform::Rename(temp, journal, journal);
  } catch (...) {
    file = platform::File();
    platform::TryRemoveFile(temp);
    throw;
  }
  platform::Flush({root});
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
