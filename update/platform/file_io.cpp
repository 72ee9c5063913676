// See file_io.h.
#include "update/platform/file_io.h"

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/platform.h"

namespace update {

std::string FullPath(const std::filesystem::path& file) {
  // A current directory that was removed has no full path; the name as given still helps.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(file, error);
  std::string text = (error ? file : absolute).lexically_normal().string();
  if (text.size() > 1 && text.back() == std::filesystem::path::preferred_separator) text.pop_back();
  return text;
}

void ThrowCannotCreate(const std::filesystem::path& file, int error_number) {
  throw EFCreateError(CannotCreateFileMessage(FullPath(file), platform::SystemErrorText(error_number)));
}

void ThrowCannotOpen(const std::filesystem::path& file, int error_number) {
  throw EFOpenError(CannotOpenFileMessage(FullPath(file), platform::SystemErrorText(error_number)));
}

void WriteAll(const platform::File& file, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const auto written = platform::WriteSome(file, bytes, count);
    if (!written || *written == 0) throw EWriteError(kStreamWriteError);
    bytes += *written;
    count -= *written;
  }
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& file) : file_(platform::OpenForReading(file)) {
  if (!file_.valid()) ThrowCannotOpen(file, platform::LastError());
  const auto status = platform::StatusOf(file_);
  if (!status) ThrowCannotOpen(file, platform::LastError());
  // A directory opens for reading here but is no file to read.
  if (status->is_directory) ThrowCannotOpen(file, platform::IsADirectoryError());
  size_ = status->size;
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, void* data, std::size_t count) const {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const auto got = platform::ReadSomeAt(file_, offset + done, bytes + done, count - done);
    if (!got) throw EReadError(kStreamReadError);
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

}  // namespace update
