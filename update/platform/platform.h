// The calls the engine needs from the operating system, one implementation file per platform
// (platform_posix.cpp here; platform_win32.cpp for the native Windows build). Texts are UTF-8
// on both; the Windows layer converts to and from UTF-16 at the system calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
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

// An owned open file: a descriptor on POSIX, a HANDLE on Windows (both fit an intptr_t, and
// both use -1 for "none").
class File {
 public:
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  File() = default;
  explicit File(Native handle) : handle_(handle) {}
  ~File() { Close(); }
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.Release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  Native get() const { return handle_; }
  bool valid() const { return handle_ != kNone; }
  Native Release() {
    const Native handle = handle_;
    handle_ = kNone;
    return handle;
  }
  // Closes now and reports whether the close succeeded (a late write error shows up here).
  bool Close();

 private:
  Native handle_ = kNone;
};

// The platform's error number for the last failed call (errno, or GetLastError on Windows);
// SystemErrorText turns it into the system's text.
int LastError();
// The error number a file operation reports when its target is a directory.
int IsADirectoryError();
// Whether error_number says the file to be created exists already.
bool IsAlreadyExistsError(int error_number);

enum class CreateMode {
  kReplace,  // create or truncate, following links (the package itself)
  kNew,      // only a file that does not exist yet, never through a link (temporary files)
};
// Opens file for writing; an invalid File on failure, with LastError telling why.
File OpenForWriting(const std::filesystem::path& file, CreateMode mode);
// Opens file for reading; an invalid File on failure, with LastError telling why.
File OpenForReading(const std::filesystem::path& file);

// Writes up to count bytes; how many were written, or nothing on failure.
std::optional<std::size_t> WriteSome(const File& file, const void* data, std::size_t count);
// Reads up to count bytes at offset; how many were read (0 at the end), or nothing on failure.
std::optional<std::size_t> ReadSomeAt(const File& file, std::uint64_t offset, void* data, std::size_t count);

struct FileStatus {
  std::uint64_t size = 0;
  bool is_directory = false;
};
// The status of an open file; nothing on failure, with LastError telling why.
std::optional<FileStatus> StatusOf(const File& file);
// Whether path itself (not what a link points to) is a directory.
bool IsDirectory(const std::filesystem::path& path);

// Unix permission bits: what a new file gets from the process (0666 less the umask), and setting
// them on an open file. Windows files carry no such bits: there the mode is ignored.
unsigned DefaultFileMode();
void SetFileMode(const File& file, unsigned mode);

// A value from a settings file through the system's own reader, when the system has one
// (Windows); nothing elsewhere, where the engine's reader takes over.
std::optional<std::string> SystemProfileString(const std::filesystem::path& file, const std::string& section,
                                               const std::string& key, const std::string& default_value);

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
