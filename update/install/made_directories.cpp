// See made_directories.h. The record is UTF-8 text: a header line, one directory per line
// (relative to the install directory, "/" between levels, parents first), and "end". It is
// written to a temporary name and renamed into place, unflushed: a crash (not a power cut) is what
// leaves a run's directories behind, and the kernel keeps what a killed process wrote.
#include "update/install/made_directories.h"

#include <string>
#include <string_view>

#include "update/exceptions.h"
#include "update/install/journal_text.h"
#include "update/install/zip_entry_path.h"
#include "update/platform/platform.h"

namespace update {
namespace {

constexpr std::string_view kHeader = "kelvor made directories 1";
// An archive's 65,535 entries can make no more directories than that, each of a few hundred bytes.
constexpr std::uint64_t kMaxRecordSize = 64u << 20;

std::filesystem::path RecordPath(const std::filesystem::path& root) {
  return (root / kMadeDirectoriesName).lexically_normal();
}

// The directories the record names, parents first; nothing when it is missing, cannot be read or is
// no record this program wrote (a line that would lead outside root among them).
std::vector<std::filesystem::path> Recorded(const std::filesystem::path& root) {
  const auto record = RecordPath(root);
  if (platform::StatusOf(record).kind != platform::PathKind::kFile) return {};
  std::vector<std::filesystem::path> directories;
  try {
    const auto text = ReadRecordFile(record, kMaxRecordSize);
    const auto lines = text ? RecordLines(*text, {kHeader}) : std::nullopt;
    if (!lines) return {};
    for (std::size_t i = 1; i < lines->size(); ++i) {
      const zip::EntryPath path = zip::ConfineEntryPath((*lines)[i]);
      if (path.is_directory || path.relative == "." || GenericUtf8(path.relative) != (*lines)[i]) return {};
      directories.push_back((root / path.relative).lexically_normal());
    }
  } catch (const Exception&) {
    return {};
  }
  return directories;
}

}  // namespace

bool TryRecordMadeDirectories(const std::filesystem::path& root,
                              const std::vector<std::filesystem::path>& directories) {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& directory : directories) text += GenericUtf8(directory.lexically_relative(root)) + "\n";
  text += std::string(kRecordEnd) + "\n";
  try {
    WriteRecordFile(root, RecordPath(root), text, /*durable=*/false);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

void ForgetMadeDirectories(const std::filesystem::path& root) { platform::TryRemoveFile(RecordPath(root)); }

void RemoveEmptyMadeDirectories(const std::filesystem::path& root) {
  const auto directories = Recorded(root);
  for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
    // A link put in a directory's place is no directory of ours.
    if (platform::StatusOf(*it).kind == platform::PathKind::kDirectory) platform::TryRemoveDirectory(*it);
  }
  ForgetMadeDirectories(root);
}

}  // namespace update
