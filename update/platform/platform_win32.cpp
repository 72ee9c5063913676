// Windows implementation of platform.h: paths as UTF-16, the system's own settings reader, WinExec
// for the product, and for the commit hard links and MoveFileExW that writes through. Only calls
// Windows XP SP3 has.
#include <windows.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/busy_retry.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"
#include "update/platform/threads.h"
#include "update/platform/utf16_text.h"

namespace update::platform {
namespace {

// The value GetPrivateProfileStringW hands back is cut to fit this buffer.
constexpr DWORD kProfileBufferSize = 2048;
// What a call the fault seam fails reports: what a failing disk gives.
constexpr DWORD kInjectedError = ERROR_IO_DEVICE;

HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.get()); }

File Adopt(HANDLE handle) {
  return File(handle == INVALID_HANDLE_VALUE ? File::kNone : reinterpret_cast<File::Native>(handle));
}

int LastError() { return static_cast<int>(::GetLastError()); }

// Makes a system call behind the seam: whether it succeeded. A call the seam fails leaves
// kInjectedError; one it leaves out succeeds.
template <typename Call>
bool Seamed(SystemCall call, const std::filesystem::path& subject, Call&& system_call) {
  switch (PassSeam(call, subject)) {
    case SeamVerdict::kFail:
      ::SetLastError(kInjectedError);
      return false;
    case SeamVerdict::kFailBusy:
      ::SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    case SeamVerdict::kSkip:
      return true;
    case SeamVerdict::kProceed:
      break;
  }
  return system_call() != 0;
}

// Others may read what is opened here, never write or delete it.
File OpenExisting(const std::filesystem::path& file, DWORD access, DWORD share, DWORD flags = 0) {
  return Adopt(::CreateFileW(file.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
}

std::string TrimmedMessage(std::wstring_view text) {
  while (!text.empty() && std::wstring_view(L" \t\r\n.").find(text.back()) != std::wstring_view::npos) {
    text.remove_suffix(1);
  }
  return ToUtf8(text);
}

// A file system without hard links (FAT) refuses them with one of these.
bool NoLinksHere(DWORD error_number) {
  return error_number == ERROR_INVALID_FUNCTION || error_number == ERROR_NOT_SUPPORTED;
}

// Windows will neither replace nor delete a file whose read-only attribute is set (wine will): the
// commit clears it on the files it moves aside or removes. Whether file has it.
bool ReadOnly(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Clears file's read-only attribute, where it has one. A failure shows in the call that follows.
void ClearReadOnly(const std::filesystem::path& file) {
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return;
  }
  Seamed(SystemCall::kSetAttributes, file,
         [&] { return ::SetFileAttributesW(file.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY}); });
}

// What Windows refuses where wine does not, when a test asks for Windows' refusals: a read-only
// file replaced or deleted. Sets the error Windows gives.
bool RefusedAsOnWindows(const std::filesystem::path& file) {
  if (!ReadOnlyRefusalsInForce() || !ReadOnly(file)) return false;
  ::SetLastError(ERROR_ACCESS_DENIED);
  return true;
}

// Access denied is momentary when a file was deleted while another program still holds it (its
// name stays until that program closes it), final when what stands at the name is a directory or a
// read-only file: no pause cures those.
bool FinalRefusal(int error_number, const std::filesystem::path& file) {
  if (error_number != ERROR_ACCESS_DENIED) return false;
  const DWORD attributes = ::GetFileAttributesW(file.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// What a directory level that is a link (a symbolic link or a junction) gives.
constexpr DWORD kLinkedLevel = ERROR_CANT_ACCESS_FILE;

// Whether the attributes are those of a plain directory; when not, sets the error a call through
// it gives.
bool PlainDirectory(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ::SetLastError(kLinkedLevel);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    ::SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

// Whether what stands at the name of an open directory is the plain directory itself: its handle,
// opened without following a link, says so, and so does its name (wine's open follows a link
// whatever it is asked, but its name still shows it; on Windows the name cannot change while the
// handle is held).
bool IsPlainDirectory(const File& opened, const std::filesystem::path& directory) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(opened), &info)) return false;
  const DWORD named = ::GetFileAttributesW(directory.c_str());
  return PlainDirectory(info.dwFileAttributes) && named != INVALID_FILE_ATTRIBUTES && PlainDirectory(named);
}

// Opens directory itself, never what a link at its name leads to. share: what others may do
// meanwhile.
File OpenDirectory(const std::filesystem::path& directory, DWORD share) {
  return OpenExisting(directory, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, share,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
}

// The levels held for the rest of a ScopedDirectoryHolds, each checked when it was first held.
struct LastingHolds {
  Mutex lock;
  int scopes = 0;
  std::map<std::filesystem::path, File> held;
};

LastingHolds& Lasting() {
  static LastingHolds lasting;
  return lasting;
}

// Whether level is held for the scope already.
bool HeldLasting(const std::filesystem::path& level) {
  LastingHolds& lasting = Lasting();
  const MutexLock locked(lasting.lock);
  return lasting.held.contains(level);
}

// Keeps opened, checked, held for the scope; gives it back when there is none.
File KeepLasting(const std::filesystem::path& level, File opened) {
  LastingHolds& lasting = Lasting();
  const MutexLock locked(lasting.lock);
  if (lasting.scopes == 0) return opened;
  // Another thread may have held it meanwhile: one hold is enough.
  lasting.held.emplace(level, std::move(opened));
  return File();
}

// Gives up the holds on directory and the levels below it, so that it can be removed.
void ReleaseLasting(const std::filesystem::path& directory) {
  LastingHolds& lasting = Lasting();
  const MutexLock locked(lasting.lock);
  std::erase_if(lasting.held, [&](const auto& entry) {
    const auto below = entry.first.lexically_relative(directory);
    return !below.empty() && *below.begin() != "..";
  });
}

// The directory levels of relative paths, from the current directory down, each opened without
// following a link, checked on its handle and held: a held directory shares no deletion, so no one
// can rename or remove it, or put a link in its place, until the call made through it is done.
// Windows has no call that acts inside an opened directory, as Linux's openat does; holding every
// level makes the path lead through the very directories checked. An absolute path's levels are
// the system's: it is used as it is.
class HeldLevels {
 public:
  // Whether every level of directory is a plain directory; the last error tells why not.
  bool Hold(const std::filesystem::path& directory) {
    if (directory.is_absolute()) return true;
    std::filesystem::path level;
    for (const auto& name : directory) {
      if (name == "." || name.empty()) continue;
      level /= name;
      if (std::find(held_names_.begin(), held_names_.end(), level) != held_names_.end() ||
          HeldLasting(level)) {
        continue;
      }
      File opened = OpenDirectory(level, FILE_SHARE_READ | FILE_SHARE_WRITE);
      if (!opened.valid() || !IsPlainDirectory(opened, level)) return false;
      opened = KeepLasting(level, std::move(opened));
      if (!opened.valid()) continue;
      held_.push_back(std::move(opened));
      held_names_.push_back(level);
    }
    return true;
  }

 private:
  std::vector<File> held_;
  std::vector<std::filesystem::path> held_names_;
};

// Makes call, which acts on paths, while the directories that hold them are held: nonzero when it
// succeeded, 0 with the last error set when it failed or a level was no plain directory.
template <typename Call>
BOOL ThroughHeldLevels(std::initializer_list<std::filesystem::path> directories, Call&& call) {
  HeldLevels held;
  for (const auto& directory : directories) {
    if (!held.Hold(directory)) return FALSE;
  }
  return call();
}

}  // namespace

bool File::CloseQuietly() noexcept {
  if (handle_ == kNone) return true;
  const bool ok = ::CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
  handle_ = kNone;
  return ok;
}

void File::Close() {
  if (!CloseQuietly()) throw EWriteError(kStreamWriteError);
}

OsVersion CurrentOsVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExW(&info)) return {};
  return {.platform_id = static_cast<int>(info.dwPlatformId),
          .major = static_cast<int>(info.dwMajorVersion),
          .minor = static_cast<int>(info.dwMinorVersion)};
}

ReadableFile OpenForReading(const std::filesystem::path& file, bool through_link) {
  // Opening a directory as a file is refused as access denied.
  ReadableFile opened{
      .file = OpenExisting(file, GENERIC_READ, FILE_SHARE_READ,
                           through_link ? FILE_ATTRIBUTE_NORMAL : FILE_FLAG_OPEN_REPARSE_POINT),
      .size = 0};
  if (!opened.file.valid()) ThrowCannotOpen(file, LastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(opened.file), &info)) ThrowCannotOpen(file, LastError());
  if (!through_link && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    ThrowCannotOpen(file, ERROR_CANT_ACCESS_FILE);
  }
  opened.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  return opened;
}

File CreateForWriting(const std::filesystem::path& file) {
  // A link at the name is not written through: it would be opened itself, and is refused.
  if (StatusOf(file).kind == PathKind::kLink) ThrowCannotCreate(file, ERROR_CANT_ACCESS_FILE);
  File created = Adopt(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!created.valid()) ThrowCannotCreate(file, LastError());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(created), &info)) ThrowCannotCreate(file, LastError());
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    ThrowCannotCreate(file, ERROR_CANT_ACCESS_FILE);
  return created;
}

File CreateNew(const std::filesystem::path& file, const std::filesystem::path& shown) {
  File created;
  ThroughHeldLevels({DirectoryOf(file)}, [&] {
    created = Adopt(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    return created.valid();
  });
  if (!created.valid()) ThrowCannotCreate(shown, LastError());
  return created;
}

void Write(const File& file, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const auto step = static_cast<DWORD>(std::min(count, kMostPerCall));
    DWORD written = step;  // what a call the seam leaves out reports
    if (!Seamed(SystemCall::kWrite, {},
                [&] { return ::WriteFile(Handle(file), bytes, step, &written, nullptr); }) ||
        written == 0) {
      throw EWriteError(kStreamWriteError);
    }
    bytes += written;
    count -= written;
  }
}

std::size_t ReadAt(const File& file, std::uint64_t offset, void* data, std::size_t count) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD got = 0;
    if (!::ReadFile(Handle(file), bytes + done, static_cast<DWORD>(std::min(count - done, kMostPerCall)),
                    &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw EReadError(kStreamReadError);
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

// Windows has no call that starts the write-out without waiting for it.
void AdviseWriteBack(const File&) noexcept {}

void FlushOne(const std::filesystem::path& path) {
  // Its file systems log names, and the commit's moves write through: a directory needs nothing.
  if (StatusOf(path).kind == PathKind::kDirectory) return;
  // FlushFileBuffers needs a handle that may write; others keep every access meanwhile.
  const File opened =
      OpenExisting(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_FLAG_OPEN_REPARSE_POINT);
  if (!opened.valid()) throw EWriteError(kStreamWriteError);
  FlushOpen(opened, path);
}

void FlushOpen(const File& file, const std::filesystem::path& path) {
  if (!Seamed(SystemCall::kFlush, path, [&] { return ::FlushFileBuffers(Handle(file)); })) {
    throw EWriteError(kStreamWriteError);
  }
}

namespace {

PathStatus StatusFrom(DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES) return {};
  // Symbolic links and junctions alike.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {.kind = PathKind::kLink, .mode = std::nullopt};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {.kind = PathKind::kDirectory, .mode = std::nullopt};
  return {.kind = PathKind::kFile, .mode = std::nullopt};
}

}  // namespace

PathStatus StatusOf(const std::filesystem::path& path) {
  return StatusFrom(::GetFileAttributesW(path.c_str()));
}

PathStatus ExamineStatus(const std::filesystem::path& path) {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  // Only the last name missing from a directory that is there says that nothing is at it.
  if (!Seamed(SystemCall::kExamine, path, [&] {
        return ThroughHeldLevels({DirectoryOf(path)}, [&] {
          attributes = ::GetFileAttributesW(path.c_str());
          return attributes != INVALID_FILE_ATTRIBUTES || ::GetLastError() == ERROR_FILE_NOT_FOUND;
        });
      })) {
    ThrowCannotExamine(path, LastError());
  }
  return StatusFrom(attributes);
}

bool IsFile(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// The volume and the file index of what stands at path, its link itself when it is one.
std::optional<std::pair<DWORD, std::uint64_t>> FileIdentity(const std::filesystem::path& path) {
  const File opened = OpenExisting(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!opened.valid() || !::GetFileInformationByHandle(Handle(opened), &info)) return std::nullopt;
  return std::make_pair(info.dwVolumeSerialNumber,
                        (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow);
}

}  // namespace

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  const auto first = FileIdentity(a);
  return first && first == FileIdentity(b);
}

MadeDirectory TryCreateDirectory(const std::filesystem::path& directory) {
  if (Seamed(SystemCall::kCreateDirectory, directory, [&] {
        return ThroughHeldLevels({DirectoryOf(directory)},
                                 [&] { return ::CreateDirectoryW(directory.c_str(), nullptr); });
      })) {
    return MadeDirectory::kMade;
  }
  if (::GetLastError() == ERROR_ALREADY_EXISTS && StatusOf(directory).kind == PathKind::kDirectory) {
    return MadeDirectory::kExisted;
  }
  return MadeDirectory::kFailed;
}

std::vector<std::filesystem::path> TryListDirectory(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> names;
  if (StatusOf(directory).kind != PathKind::kDirectory) return names;
  WIN32_FIND_DATAW found{};
  HANDLE search = INVALID_HANDLE_VALUE;
  ThroughHeldLevels({directory}, [&] {
    search = ::FindFirstFileW((directory / L"*").c_str(), &found);
    return search != INVALID_HANDLE_VALUE;
  });
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.emplace_back(std::wstring(name));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

bool TryRemoveFile(const std::filesystem::path& file) {
  return ThroughHeldLevels({DirectoryOf(file)}, [&] {
    // Only the program's own files are removed: a read-only attribute on one means nothing.
    ClearReadOnly(file);
    return Seamed(SystemCall::kRemove, file,
                  [&] { return !RefusedAsOnWindows(file) && ::DeleteFileW(file.c_str()); });
  });
}

ScopedDirectoryHolds::ScopedDirectoryHolds() {
  LastingHolds& lasting = Lasting();
  const MutexLock locked(lasting.lock);
  ++lasting.scopes;
}

ScopedDirectoryHolds::~ScopedDirectoryHolds() {
  LastingHolds& lasting = Lasting();
  const MutexLock locked(lasting.lock);
  if (--lasting.scopes == 0) lasting.held.clear();
}

bool TryRemoveDirectory(const std::filesystem::path& directory) {
  ReleaseLasting(directory);
  return Seamed(SystemCall::kRemove, directory, [&] {
    return ThroughHeldLevels({DirectoryOf(directory)}, [&] {
      // Only a plain directory: a link put in its place is someone else's. Checked open, sharing
      // deletion with the removal itself.
      const File opened = OpenDirectory(directory, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
      return opened.valid() && IsPlainDirectory(opened, directory) && ::RemoveDirectoryW(directory.c_str());
    });
  });
}

void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
            const std::filesystem::path& shown, BusyRetry* retry) {
  // One step on NTFS, which logs the rename before the call returns.
  while (!Seamed(SystemCall::kRename, to, [&] {
    return ThroughHeldLevels({DirectoryOf(from), DirectoryOf(to)}, [&] {
      return !RefusedAsOnWindows(to) &&
             ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    });
  })) {
    const int error = LastError();
    if (!retry || FinalRefusal(error, to) || !retry->PausedBeforeRetry(error))
      ThrowCannotCreate(shown, error);
  }
}

namespace {

// One try at Backup's second name: 0, or the error that stopped it.
DWORD TryBackup(const std::filesystem::path& file, const std::filesystem::path& backup) {
  // A read-only file could be moved aside but never replaced: the new file takes its place with
  // the attributes the package gives it.
  ClearReadOnly(file);
  // Windows replaces a name in one step only when no other program has the file open. One that
  // another program holds, sharing deletion, can still be moved aside (a running program's own
  // file among them): its name is then free until Rename fills it, an instant the journal covers.
  if (!OpenExisting(file, DELETE, 0, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS).valid()) {
    if (::GetLastError() != ERROR_SHARING_VIOLATION || !Seamed(SystemCall::kRename, backup, [&] {
          return ::MoveFileExW(file.c_str(), backup.c_str(), MOVEFILE_WRITE_THROUGH);
        })) {
      return ::GetLastError();
    }
    return 0;
  }
  if (Seamed(SystemCall::kLink, backup,
             [&] { return ::CreateHardLinkW(backup.c_str(), file.c_str(), nullptr); })) {
    return 0;
  }
  const DWORD error = ::GetLastError();
  if (!NoLinksHere(error)) return error;
  return ::CopyFileW(file.c_str(), backup.c_str(), TRUE) ? 0 : ::GetLastError();
}

}  // namespace

void Backup(const std::filesystem::path& file, const std::filesystem::path& backup, BusyRetry* retry) {
  const auto try_backup = [&] {
    DWORD error = 0;
    if (!ThroughHeldLevels({DirectoryOf(file), DirectoryOf(backup)},
                           [&] { return (error = TryBackup(file, backup)) == 0; }) &&
        error == 0) {
      error = ::GetLastError();
    }
    return error;
  };
  // A try that fails leaves file as it was, so trying again risks nothing.
  for (DWORD error = try_backup(); error != 0; error = try_backup()) {
    if (!retry || FinalRefusal(static_cast<int>(error), file) ||
        !retry->PausedBeforeRetry(static_cast<int>(error))) {
      ThrowCannotCreate(file, static_cast<int>(error));
    }
  }
}

bool IsMomentaryRefusal(int error_number) {
  return error_number == ERROR_SHARING_VIOLATION || error_number == ERROR_ACCESS_DENIED ||
         error_number == ERROR_LOCK_VIOLATION;
}

FileLock TryLockFile(const std::filesystem::path& file) {
  const auto unavailable = [](std::string cause) {
    return FileLock{.state = LockState::kUnavailable, .file = File(), .cause = std::move(cause)};
  };
  // Opened for writing, as a lock on a network share needs. No one may delete or rename the lock
  // file while it is open: a second one under the same name would be a second lock.
  File opened = Adopt(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!opened.valid()) {
    // Another process holding it open without sharing deletion is one holding the lock.
    const DWORD error = ::GetLastError();
    if (error == ERROR_SHARING_VIOLATION)
      return {.state = LockState::kHeldElsewhere, .file = File(), .cause = {}};
    return unavailable(SystemErrorText(static_cast<int>(error)));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(opened), &info)) return unavailable(SystemErrorText(LastError()));
  if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      ::GetFileType(Handle(opened)) != FILE_TYPE_DISK) {
    return unavailable(kNotAPlainFile);
  }
  OVERLAPPED whole{};
  if (!Seamed(SystemCall::kLock, file, [&] {
        return ::LockFileEx(Handle(opened), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                            &whole);
      })) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION)
      return {.state = LockState::kHeldElsewhere, .file = File(), .cause = {}};
    return unavailable(SystemErrorText(static_cast<int>(error)));
  }
  return {.state = LockState::kTaken, .file = std::move(opened), .cause = {}};
}

void RemoveAndUnlock(FileLock& lock, const std::filesystem::path& file) {
  // Open without shared deletion, the file cannot be removed while held, by its holder neither; an
  // updater that opens it in between holds it the same way, and the removal then fails.
  lock.file = File();
  TryRemoveFile(file);
}

// Opening a directory as a file is refused as access denied.
void ThrowDirectoryInTheWay(const std::filesystem::path& file) {
  ThrowCannotCreate(file, ERROR_ACCESS_DENIED);
}

unsigned DefaultFileMode() { return 0666; }

bool TrySetFileMode(const File&, unsigned) { return true; }

std::optional<std::string> SystemProfileString(const std::filesystem::path& file, const std::string& section,
                                               const std::string& key, const std::string& default_value) {
  std::vector<wchar_t> buffer(kProfileBufferSize, L'\0');
  const DWORD length = ::GetPrivateProfileStringW(ToUtf16(section).c_str(), ToUtf16(key).c_str(),
                                                  ToUtf16(default_value).c_str(), buffer.data(),
                                                  kProfileBufferSize, file.c_str());
  return ToUtf8(std::wstring_view(buffer.data(), length));
}

std::optional<std::filesystem::path> TryExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string SystemErrorText(int error_number) {
  wchar_t buffer[1024] = {};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error_number), 0, buffer,
                                        static_cast<DWORD>(std::size(buffer)), nullptr);
  return TrimmedMessage(std::wstring_view(buffer, length));
}

bool TryStartProduct(const std::string& file_name) {
  // WinExec searches the updater's directory, the current directory, the system directories
  // and PATH, in that order; values above 31 mean the program started.
  return ::WinExec(file_name.c_str(), SW_SHOWNORMAL) > 31;
}

bool TrySetFileTimes(const File& opened, const std::filesystem::path& file, const std::tm& local_time) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(local_time.tm_year + 1900);
  local.wMonth = static_cast<WORD>(local_time.tm_mon + 1);
  local.wDay = static_cast<WORD>(local_time.tm_mday);
  local.wHour = static_cast<WORD>(local_time.tm_hour);
  local.wMinute = static_cast<WORD>(local_time.tm_min);
  local.wSecond = static_cast<WORD>(local_time.tm_sec);
  SYSTEMTIME universal{};
  FILETIME when{};
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
      !::SystemTimeToFileTime(&universal, &when)) {
    return false;
  }
  // Creation and last write both get the entry's date; the last-access time stays as it is.
  return Seamed(SystemCall::kSetTimes, file,
                [&] { return ::SetFileTime(Handle(opened), &when, nullptr, &when); });
}

// Windows commits large pages only to processes holding the lock-pages privilege, which an
// ordinary user's updater does not have: nothing to advise.
void AdviseLargeBuffer(void*, std::size_t) noexcept {}

}  // namespace update::platform
