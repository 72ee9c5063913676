// The calls the engine needs from the operating system, one implementation file per platform
// (platform_posix.cpp, platform_win32.cpp). Texts are UTF-8 on both; the Windows layer converts
// to and from UTF-16 at the system calls.
//
// One rule for failures: a call does what its name says or throws the update::Exception whose text
// the user sees (file_io.h words them). A call whose failure the update must not report is named
// Try... and tells in its result whether it worked. The calls that change the file system pass
// the fault seam (fault_seam.h) on their way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace update::platform {

class BusyRetry;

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
  ~File() { CloseQuietly(); }
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      CloseQuietly();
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
  // Closes now; a late write error shows up here as EWriteError "Stream write error".
  void Close();

 private:
  // Whether the close succeeded; a file given up on needs no answer.
  bool CloseQuietly() noexcept;

  Native handle_ = kNone;
};

// An existing file (not a directory) opened for reading, and its size. Throws EFOpenError
// "Cannot open file "%s". %s".
struct ReadableFile {
  File file;
  std::uint64_t size = 0;
};
// through_link false: a link at file's name is refused, not followed.
ReadableFile OpenForReading(const std::filesystem::path& file, bool through_link = true);

// Creates or truncates file for writing (the package itself), never through a link at its name: a
// link there is refused. Throws EFCreateError "Cannot create file "%s". %s".
File CreateForWriting(const std::filesystem::path& file);
// Creates file for writing only where nothing has its name yet, never through a link. Throws
// EFCreateError naming shown, the file the user knows.
File CreateNew(const std::filesystem::path& file, const std::filesystem::path& shown);

// The most one read or write call moves. 32-bit Windows fails a larger single write for want of
// kernel resources (above all to a network share, where the known limit is about 64 MiB), and no
// system reads or writes faster for more.
inline constexpr std::size_t kMostPerCall = std::size_t{16} << 20;

// Writes all count bytes in calls of at most kMostPerCall, continuing short writes; each call passes
// the fault seam as SystemCall::kWrite. Throws EWriteError "Stream write error".
void Write(const File& file, const void* data, std::size_t count);
// Reads up to count bytes at offset in calls of at most kMostPerCall, fewer only at the end of the
// file. Throws EReadError "Stream read error".
std::size_t ReadAt(const File& file, std::uint64_t offset, void* data, std::size_t count);

// Sends file's data on its way to the disk without waiting, so that a later Flush finds little
// left to do. A hint: it never fails, and does nothing where the system has no such call.
void AdviseWriteBack(const File& file) noexcept;
// Waits until the data of each file and the names in each directory among paths are on the disk
// (flush.cpp). Throws EWriteError "Stream write error". Only what paths name waits: never the
// package's gigabyte that the deletion after the unpacking drops unwritten.
void Flush(const std::vector<std::filesystem::path>& paths);
// One path of Flush, on the calling thread. Windows flushes files only: its file systems log
// names, and its moves here write through.
void FlushOne(const std::filesystem::path& path);
// Enough flushes in flight for the file system to group them; more only add threads.
inline constexpr std::size_t kFlushesAtOnce = 8;
// A file just written, still open, and its name (for the fault seam).
struct WrittenFile {
  File file;
  std::filesystem::path path;
};
// Waits until each file's data is on the disk through the handle that wrote it, several at once as
// Flush does, then closes it: nothing opens it again, which a program that took it meanwhile (a
// virus scanner) could refuse. Throws EWriteError "Stream write error".
void FlushAndClose(std::vector<WrittenFile>& files);
// One file of FlushAndClose, on the calling thread, left open.
void FlushOpen(const File& file, const std::filesystem::path& path);

// What is at a path itself, never what a link there points to.
enum class PathKind { kNone, kFile, kDirectory, kLink, kOther };
struct PathStatus {
  PathKind kind = PathKind::kNone;
  std::optional<unsigned> mode;  // a file's Unix permission bits, where the system has them
};
// kNone also when the path cannot be examined.
PathStatus StatusOf(const std::filesystem::path& path);
// As StatusOf where a wrong "nothing there" would lose a file: kNone only when the last name of
// path is missing from a directory that is there. Throws EFExamineError "Cannot open file ..."
// when it cannot be examined otherwise (a level missing, a link or no directory at a level, a disk
// error), which tells nothing of what stands there.
PathStatus ExamineStatus(const std::filesystem::path& path);
// An existing file that is not a directory, following a link at its name.
bool IsFile(const std::filesystem::path& path);
// Whether a and b, links not followed, are two names of one file (a hard link, or one name twice).
bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

enum class MadeDirectory { kMade, kExisted, kFailed };
// Creates one directory level. kFailed is not reported: creating a file in it then fails with
// the system's reason.
MadeDirectory TryCreateDirectory(const std::filesystem::path& directory);
// The names in directory; empty when it cannot be read or is reached through a link.
std::vector<std::filesystem::path> TryListDirectory(const std::filesystem::path& directory);
// Removes a file or a link itself, never a directory; whether it did.
bool TryRemoveFile(const std::filesystem::path& file);
// Removes an empty directory, never through a link; whether it did.
bool TryRemoveDirectory(const std::filesystem::path& directory);

// For its lifetime, each directory level below the current directory that the calls above reach
// is checked and held once and stays held, instead of being opened and checked again for each call
// (Windows, where that costs: one installation reaches the same few directories thousands of times;
// platform_win32.cpp). Removing a directory gives up its hold first. The current directory must not
// change meanwhile. Scopes may nest. Nothing elsewhere.
class ScopedDirectoryHolds {
 public:
  ScopedDirectoryHolds();
  ~ScopedDirectoryHolds();
  ScopedDirectoryHolds(const ScopedDirectoryHolds&) = delete;
  ScopedDirectoryHolds& operator=(const ScopedDirectoryHolds&) = delete;
};

// Moves from onto to in one step: at every instant to names its old content or the new one. A
// link at to is replaced, not written through. Throws EFCreateError naming shown.
void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
            const std::filesystem::path& shown, BusyRetry* retry = nullptr);
// Gives file, which is about to be replaced, a second name without touching the first: a hard
// link, or a copy where the file system has no links. On Windows a file another program has open
// cannot be replaced in one step; it is moved to backup instead, its name free until Rename fills
// it. Throws EFCreateError naming file.
//
// Both, given retry, try again while another program holds a file for a moment (busy_retry.h):
// each try does all or nothing, so a name never loses its content between tries.
void Backup(const std::filesystem::path& file, const std::filesystem::path& backup,
            BusyRetry* retry = nullptr);
// An exclusive lock on file (made when missing, opened for writing, never through a link and never
// waiting to open): held while the File stays open, and given up by the system when the process
// ends, however it ends. kHeldElsewhere when another open file holds it (another process, or
// another lock of this one); kUnavailable, with cause the system's text or kNotAPlainFile, when it
// cannot be taken otherwise (a read-only directory, a link, fifo or directory at its name, a lock
// the file system refuses).
enum class LockState { kTaken, kHeldElsewhere, kUnavailable };
struct FileLock {
  LockState state = LockState::kUnavailable;
  File file;
  std::string cause;
};
FileLock TryLockFile(const std::filesystem::path& file);
// Removes the lock file that lock holds and gives the lock up, so that no file stays behind; one
// that another updater has locked meanwhile stays where it is.
void RemoveAndUnlock(FileLock& lock, const std::filesystem::path& file);
// Throws EFCreateError naming file with the system's text for a directory standing where a file
// is to be written.
[[noreturn]] void ThrowDirectoryInTheWay(const std::filesystem::path& file);

// Unix permission bits: what a new file gets from the process (0666 less the umask), and setting
// them on an open file. Windows files carry no such bits: there the mode is ignored.
unsigned DefaultFileMode();
bool TrySetFileMode(const File& file, unsigned mode);

// Sets an open file's last-write time (and creation time where the file system has one) from a
// local calendar time: on the handle, so a link swapped in at file's name or a level above it
// leads nowhere. file names it for the fault seam.
bool TrySetFileTimes(const File& opened, const std::filesystem::path& file, const std::tm& local_time);

// A value from a settings file through the system's own reader, when the system has one
// (Windows); nothing elsewhere, where the engine's reader takes over.
std::optional<std::string> SystemProfileString(const std::filesystem::path& file, const std::string& section,
                                               const std::string& key, const std::string& default_value);

// Full path of the running executable (not the current directory).
std::optional<std::filesystem::path> TryExecutablePath();

// The system's text for an error number, with trailing blanks, line breaks and full stops removed.
std::string SystemErrorText(int error_number);

// Starts the product by its bare file name, with no arguments, detached; never waits.
// Looks beside the updater's executable first, then in the current directory, then on PATH.
bool TryStartProduct(const std::string& file_name);

// A hint that the memory at data is one large buffer about to be filled: lets the system back it
// with large pages, so a big download takes far fewer page faults. Never fails; a no-op where the
// system has no such hint.
void AdviseLargeBuffer(void* data, std::size_t size) noexcept;

}  // namespace update::platform
