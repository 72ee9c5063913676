// The calls the engine needs from the operating system, one implementation file per platform
// (platform_posix.cpp here; platform_win32.cpp for the native Windows build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace update::platform {

// The three numbers the version gate needs. Only Windows fills them; elsewhere the
// platform identifier is 0, so the gate never holds.
struct OsVersion {
  int platform_id = 0;
  int major = 0;
  int minor = 0;
};
OsVersion CurrentOsVersion();

// Full path of the running executable (not the current directory).
std::filesystem::path ExecutablePath();

// The system's text for an error number, with trailing blanks, line breaks and full stops removed.
std::string SystemErrorText(int error_number);

// Starts the product by its bare file name, with no arguments, detached; never waits.
// Looks beside the updater's executable first, then in the current directory, then on PATH.
// Returns whether a process was started; callers are free to ignore it.
bool StartProduct(const std::string& file_name);

// Moves from onto to, replacing a file (or a symbolic link) at to without writing through it.
// Throws std::filesystem::filesystem_error on failure.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Sets a file's last-write time (and creation time where the file system has one) from a
// local calendar time. Failures are ignored, as callers must not report them.
void SetFileTimes(const std::filesystem::path& file, const std::tm& local_time);

// A hint that the memory at data is one large buffer about to be filled: lets the system back it
// with large pages, so a big download takes far fewer page faults. Never fails; a no-op where the
// system has no such hint.
void AdviseLargeBuffer(void* data, std::size_t size) noexcept;

}  // namespace update::platform
