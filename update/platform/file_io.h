// The texts users see when a file operation fails (both platform layers throw them), full paths
// as those texts name them, and the read-only view of the package.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/platform/platform.h"

namespace update {

// A path from UTF-8 text. A plain std::string would be read in the C library's code page on
// Windows, which mangles every name outside ASCII.
inline std::filesystem::path Utf8Path(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The directory that holds file: "." for a bare name.
inline std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// EFCreateError CannotCreateFileMessage / EFOpenError CannotOpenFileMessage, with the file's full
// path and the system's text for error_number.
[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& file, int error_number);
[[noreturn]] void ThrowCannotOpen(const std::filesystem::path& file, int error_number);
// The same text as EFExamineError: file could not be looked at (platform.h, ExamineStatus).
[[noreturn]] void ThrowCannotExamine(const std::filesystem::path& file, int error_number);

// The path resolved against the current directory, without "." levels or a trailing separator.
std::string FullPath(const std::filesystem::path& file);

// A file opened for reading by offset; the archive reader's only view of the package.
class ReadOnlyFile {
 public:
  // Throws EFOpenError CannotOpenFileMessage when the file cannot be opened, or when through_link
  // is false and a link stands at its name.
  explicit ReadOnlyFile(const std::filesystem::path& file, bool through_link = true);
  std::uint64_t Size() const { return size_; }
  // Reads up to count bytes at offset; fewer only at the end of the file. Throws EReadError
  // kStreamReadError when the read itself fails.
  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t count) const {
    return platform::ReadAt(file_, offset, data, count);
  }

 private:
  platform::File file_;
  std::uint64_t size_ = 0;
};

}  // namespace update
