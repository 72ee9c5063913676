// See file_io.h.
#include "update/platform/file_io.h"

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/platform.h"

namespace update {

// Turns failed file operations into exceptions that carry the full path and the system's reason,
// and opens files for reading by offset. Callers pass the error number in, since resolving a
// relative path asks the system for the current directory and could overwrite the last error.
std::string FullPath(const std::filesystem::path& file) {
  // A current directory that was removed has no full path; the name as given still helps.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(file, error);
  std::string text = (error ? file : absolute).lexically_normal().string();
  // On POSIX "/opt/app/." normalizes to "/opt/app/" and loses its separator here; the length test
  // keeps the root "/" whole.
  if (text.size() > 1 && text.back() == std::filesystem::path::preferred_separator) text.pop_back();
  return text;
}

void ThrowCannotCreate(const std::filesystem::path& file, int error_number) {
  throw EFCreateError(CannotCreateFileMessage(FullPath(file), platform::SystemErrorText(error_number)));
}

void ThrowCannotOpen(const std::filesystem::path& file, int error_number) {
  throw EFOpenError(CannotOpenFileMessage(FullPath(file), platform::SystemErrorText(error_number)));
}

void ThrowCannotExamine(const std::filesystem::path& file, int error_number) {
  throw EFExamineError(CannotOpenFileMessage(FullPath(file), platform::SystemErrorText(error_number)));
}

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& file, bool through_link) {
  platform::ReadableFile opened = platform::OpenForReading(file, through_link);
  file_ = std::move(opened.file);
  // Taken once, at opening: Size() does not follow later changes to the file.
  size_ = opened.size;
}

}  // namespace update
