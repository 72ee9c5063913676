// The file operations the installation needs, with the failure texts
// the user sees when one of them fails.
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

// EFCreateError CannotCreateFileMessage / EFOpenError CannotOpenFileMessage, with the file's full
// path and the system's text for error_number.
[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& file, int error_number);
[[noreturn]] void ThrowCannotOpen(const std::filesystem::path& file, int error_number);

// The path resolved against the current directory, without "." levels or a trailing separator.
std::string FullPath(const std::filesystem::path& file);

// Writes everything, continuing short writes; throws EWriteError kStreamWriteError.
void WriteAll(const platform::File& file, const void* data, std::size_t count);

// A file opened for reading by offset; the archive reader's only view of the package.
class ReadOnlyFile {
 public:
  // Throws EFOpenError CannotOpenFileMessage when the file cannot be opened.
  explicit ReadOnlyFile(const std::filesystem::path& file);
  std::uint64_t Size() const { return size_; }
  // Reads up to count bytes at offset; fewer only at the end of the file. Throws EReadError
  // kStreamReadError when the read itself fails.
  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t count) const;

 private:
  platform::File file_;
  std::uint64_t size_ = 0;
};

}  // namespace update
