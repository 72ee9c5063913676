// Owned file descriptors and the file operations the installation needs, with the failure texts
// the user sees when one of them fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace update {

// "Cannot create file "%s". %s" / "Cannot open file "%s". %s" with the file's full path and the
// system's text for error_number.
[[noreturn]] void ThrowCannotCreate(const std::filesystem::path& file, int error_number);
[[noreturn]] void ThrowCannotOpen(const std::filesystem::path& file, int error_number);

// The path resolved against the current directory, without "." levels or a trailing separator.
std::string FullPath(const std::filesystem::path& file);

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool Close();

 private:
  int fd_ = -1;
};

// Writes everything, continuing short writes; throws EWriteError "Stream write error".
void WriteAll(int fd, const void* data, std::size_t count);

// A file opened for reading by offset; the archive reader's only view of the package.
class ReadOnlyFile {
 public:
  // Throws EFOpenError ("Cannot open file ...") when the file cannot be opened.
  explicit ReadOnlyFile(const std::filesystem::path& file);
  std::uint64_t Size() const { return size_; }
  // Reads up to count bytes at offset; fewer only at the end of the file. Throws EReadError
  // "Stream read error" when the read itself fails.
  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t count) const;

 private:
  UniqueFd fd_;
  std::uint64_t size_ = 0;
};

}  // namespace update
