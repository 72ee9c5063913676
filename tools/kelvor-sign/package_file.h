// Whole-file reads and writes for the signing tool: a package is rewritten in place through a
// temporary file and a rename, so it is either the old archive or the new one, never half of each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvor_sign {

// The file's name in quotation marks, as every message of the tool shows it.
std::string QuotedPath(const std::filesystem::path& file);

// Throws update::Exception "Cannot read ..." naming the file and the system's reason.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file);

// Throws update::Exception naming the file when something other than a regular file is at its name
// (after following links): a device, a fifo or a folder is never read as a package nor replaced by one.
void RefuseIrregularFile(const std::filesystem::path& file);

// A file's new contents written beside it, in a temporary file that replaces it on Commit(): the
// file is either as it was or wholly new. An existing file keeps its permission bits (a symbolic
// link is followed and stays a link); a new one gets mode. Everything that can fail, but the rename,
// fails in the constructor; the temporary file is removed unless committed.
class StagedFile {
 public:
  StagedFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode);
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;
  void Commit();

 private:
  std::filesystem::path file_;
  std::filesystem::path target_;
  std::string temporary_;
};

// StagedFile(file, bytes, mode).Commit(): the file's contents replaced, or the file created with mode.
void WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode);

// Creates a new file with the given permission bits, refusing to replace one that exists.
void CreateNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode);

}  // namespace kelvor_sign
