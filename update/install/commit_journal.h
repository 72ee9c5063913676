// The journal of a commit: which staged file replaces which product file, and where the old one
// is kept meanwhile. It lies in the install directory from just before the first product file is
// replaced until just after the last, so that the next run can finish a commit a crash cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace update {

inline constexpr char kJournalName[] = ".kelvor-commit.journal";

// What a staged file holds, known from decoding it: recovery moves in only a file that still
// holds it.
struct StagedContent {
  std::uint64_t size = 0;
  std::uint32_t crc32 = 0;
};

// One replacement. Paths are the install directory followed by the name inside it; staged and
// backup lie beside target.
struct JournalEntry {
  std::filesystem::path target;
  std::filesystem::path staged;  // the complete new file until it is moved onto target
  std::filesystem::path backup;  // a second name of the old file; empty when target is new
  // Absent in a journal of the first format, which named the files only.
  std::optional<StagedContent> content;
};

std::filesystem::path JournalPath(const std::filesystem::path& root);

// Writes the journal of root (the install directory) so that it is whole or absent: to a temporary
// name, flushed, moved into place, and root flushed. Throws the failure.
void WriteJournal(const std::filesystem::path& root, const std::vector<JournalEntry>& entries);

// The entries of the journal left in root; nothing when there is none. Throws EFExamineError
// "Cannot open file ..." when it cannot be looked at or read, which says nothing of the journal, and
// EFOpenError DamagedJournalMessage (failure_texts.h) when it is no journal this program wrote
// (its check failing included), names a place outside root, or names a file or a temporary file
// twice.
std::optional<std::vector<JournalEntry>> ReadJournal(const std::filesystem::path& root);

// Whether anything stands at the journal's name, or may: one that cannot be looked at counts.
bool JournalLeft(const std::filesystem::path& root);

// Whether the journal is gone. One that stays is harmless: completing it again changes nothing.
bool TryRemoveJournal(const std::filesystem::path& root);

}  // namespace update
