// See file_io.h.
#include "update/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "update/exceptions.h"
#include "update/platform.h"

namespace update {

// Wraps POSIX file calls so that a failure surfaces as an exception with a text for the user.
// UniqueFd owns one descriptor, with -1 for none; ReadOnlyFile keeps one for its whole life,
// checks it in its constructor and then serves reads by offset. WriteAll and ReadAt loop, since
// one system call may transfer less than asked or be interrupted. FullPath supplies the path both
// Throw helpers print.
std::string FullPath(const std::filesystem::path& file) {
  // A current directory that was removed has no full path; the name as given still helps.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(file, error);
  std::string text = (error ? file : absolute).lexically_normal().string();
  // The size check keeps the root "/" from becoming an empty text.
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The wording equals CannotCreateFileMessage's, so a change to one needs the same change in the
// other.
void ThrowCannotCreate(const std::filesystem::path& file, int error_number) {
  throw EFCreateError("Cannot create file \"" + FullPath(file) + "\". " +
                      platform::SystemErrorText(error_number));
}

void ThrowCannotOpen(const std::filesystem::path& file, int error_number) {
  throw EFOpenError("Cannot open file \"" + FullPath(file) + "\". " +
                    platform::SystemErrorText(error_number));
}

UniqueFd::~UniqueFd() { Close(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  // No retry on EINTR: the descriptor is gone either way on Linux.
  const bool ok = ::close(fd_) == 0;
  // Cleared even after a failed close, so the destructor can't close a number the system has since
  // given to another file.
  fd_ = -1;
  return ok;
}

void WriteAll(int fd, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    // Zero counts as failure too, since retrying without progress could loop forever.
    if (written <= 0) throw EWriteError(kStreamWriteError);
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& file)
    : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (!fd_.valid()) ThrowCannotOpen(file, errno);
  struct stat info {};
  // fd_ is already constructed, so its destructor closes the descriptor when this throws.
  if (::fstat(fd_.get(), &info) != 0) ThrowCannotOpen(file, errno);
  // A directory opens for reading here but is no file to read.
  if (S_ISDIR(info.st_mode)) ThrowCannotOpen(file, EISDIR);
  size_ = static_cast<std::uint64_t>(info.st_size);
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* data, std::size_t count) const {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd_.get(), bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError(kStreamReadError);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace update
