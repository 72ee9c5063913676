// POSIX implementation of platform.h: descriptors, rename and link for the commit, fsync and
// write-back hints for durability, fork and exec for the product.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/busy_retry.h"
#include "update/platform/fault_seam.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

extern char** environ;

namespace update::platform {
namespace {

bool IsExecutableFile(const std::filesystem::path& candidate) {
  struct stat info {};
  return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(candidate.c_str(), X_OK) == 0;
}

// The same order a bare name is looked up in on the product's home system, without its
// system directories: beside the updater, the current directory, then PATH.
std::optional<std::filesystem::path> FindProduct(const std::string& file_name) {
  std::vector<std::filesystem::path> directories;
  if (const auto own = TryExecutablePath()) directories.push_back(own->parent_path());
  std::error_code error;
  const auto current = std::filesystem::current_path(error);
  if (!error) directories.push_back(current);
  if (const char* path = std::getenv("PATH")) {
    std::string_view rest = path;
    while (true) {
      const auto colon = rest.find(':');
      const auto entry = rest.substr(0, colon);
      // An empty PATH entry means the current directory, which is already on the list.
      if (!entry.empty()) directories.emplace_back(entry);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& directory : directories) {
    auto candidate = directory / file_name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return std::nullopt;
}

class Pipe {
 public:
  Pipe() {
    if (::pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool ok() const { return ends_[0] >= 0; }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  void CloseRead() { Close(ends_[0]); }
  void CloseWrite() { Close(ends_[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int ends_[2] = {-1, -1};
};

// Runs in the grandchild after fork: only async-signal-safe calls from here on.
[[noreturn]] void ExecProduct(const char* path, char* const argv[], int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Dispositions the updater ignores would otherwise be inherited by the product.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &fallback, nullptr);
  sigaction(SIGXFSZ, &fallback, nullptr);
  ::execve(path, argv, environ);
  const int error = errno;
  [[maybe_unused]] auto written = ::write(report_fd, &error, sizeof error);
  _exit(127);
}

int Descriptor(const File& file) { return static_cast<int>(file.get()); }

// What a call the fault seam fails reports: what a failing disk gives.
constexpr int kInjectedError = EIO;

// Makes a system call behind the seam: its result, or -1 with kInjectedError when the seam fails
// it, or left_out (its success) when the seam leaves it out.
template <typename Call, typename Result = std::invoke_result_t<Call&>>
Result Seamed(SystemCall call, const std::filesystem::path& subject, Call&& system_call,
              Result left_out = 0) {
  switch (PassSeam(call, subject)) {
    case SeamVerdict::kFail:
      errno = kInjectedError;
      return -1;
    case SeamVerdict::kFailBusy:
      errno = EBUSY;
      return -1;
    case SeamVerdict::kSkip:
      return left_out;
    case SeamVerdict::kProceed:
      break;
  }
  return system_call();
}

File Open(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  return File(::open(path.c_str(), flags | O_CLOEXEC, mode));
}

// A file system without hard links (FAT, some network shares) refuses them with one of these.
bool NoLinksHere(int error_number) {
  return error_number == EPERM || error_number == EOPNOTSUPP || error_number == EMLINK;
}

// The directory that holds a path, opened level by level from the current directory without
// following a link at any level, and the last name in it: a call made there acts in that very
// directory, whatever link is swapped in at one of its levels meanwhile. An absolute path's levels
// are the system's: it is used as it is. Nothing, with errno set, when a level is a link or no
// directory.
struct Parent {
  File opened;       // the directory; none for the current directory itself
  std::string name;  // the last level
  int fd() const { return opened.valid() ? Descriptor(opened) : AT_FDCWD; }
};

std::optional<Parent> OpenParent(const std::filesystem::path& path) {
  Parent parent;
  if (path.is_absolute() || !path.has_filename()) {
    parent.name = path.string();
    return parent;
  }
  parent.name = path.filename().string();
  for (const auto& level : path.parent_path()) {
    if (level == "." || level.empty()) continue;
    File next(::openat(parent.fd(), level.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.valid()) return std::nullopt;
    parent.opened = std::move(next);
  }
  return parent;
}

// A call on the last name of path, made in its parent opened as above; -1 with errno when the
// parent cannot be.
template <typename Call>
int InParent(const std::filesystem::path& path, Call&& call) {
  const auto parent = OpenParent(path);
  return parent ? call(parent->fd(), parent->name.c_str()) : -1;
}

}  // namespace

bool File::CloseQuietly() noexcept {
  if (handle_ == kNone) return true;
  // No retry on EINTR: the descriptor is gone either way on Linux.
  const bool ok = ::close(static_cast<int>(handle_)) == 0;
  handle_ = kNone;
  return ok;
}

void File::Close() {
  if (!CloseQuietly()) throw EWriteError(kStreamWriteError);
}

OsVersion CurrentOsVersion() { return {}; }

ReadableFile OpenForReading(const std::filesystem::path& file, bool through_link) {
  // Without following links: none at any level either, reached from the current directory.
  ReadableFile opened{
      .file = through_link ? Open(file, O_RDONLY)
                           : File(InParent(file,
                                           [](int parent, const char* name) {
                                             return ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
                                           })),
      .size = 0};
  if (!opened.file.valid()) ThrowCannotOpen(file, errno);
  struct stat info {};
  if (::fstat(Descriptor(opened.file), &info) != 0) ThrowCannotOpen(file, errno);
  // A directory opens for reading here but is no file to read.
  if (S_ISDIR(info.st_mode)) ThrowCannotOpen(file, EISDIR);
  opened.size = static_cast<std::uint64_t>(info.st_size);
  return opened;
}

File CreateForWriting(const std::filesystem::path& file) {
  File created = Open(file, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0666);
  if (!created.valid()) ThrowCannotCreate(file, errno);
  return created;
}

File CreateNew(const std::filesystem::path& file, const std::filesystem::path& shown) {
  File created(InParent(file, [](int directory, const char* name) {
    return ::openat(directory, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  }));
  if (!created.valid()) ThrowCannotCreate(shown, errno);
  return created;
}

void Write(const File& file, const void* data, std::size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  while (count > 0) {
    const std::size_t step = std::min(count, kMostPerCall);
    const ssize_t written = Seamed(
        SystemCall::kWrite, {}, [&] { return ::write(Descriptor(file), bytes, step); },
        static_cast<ssize_t>(step));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw EWriteError(kStreamWriteError);
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

std::size_t ReadAt(const File& file, std::uint64_t offset, void* data, std::size_t count) {
  auto* bytes = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(Descriptor(file), bytes + done, std::min(count - done, kMostPerCall),
                                static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw EReadError(kStreamReadError);
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void AdviseWriteBack(const File& file) noexcept {
  // Starts the write-out and returns; the flush before the commit then mostly finds it done, so
  // the disk works while later entries decode. A failure here shows up at that flush.
  Seamed(SystemCall::kWriteBack, {},
         [&] { return ::sync_file_range(Descriptor(file), 0, 0, SYNC_FILE_RANGE_WRITE); });
}

void FlushOne(const std::filesystem::path& path) {
  // fsync, not fdatasync: a staged file's permission bits and times must survive too.
  const File opened(InParent(path, [](int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (!opened.valid()) throw EWriteError(kStreamWriteError);
  FlushOpen(opened, path);
}

void FlushOpen(const File& file, const std::filesystem::path& path) {
  if (Seamed(SystemCall::kFlush, path, [&] { return ::fsync(Descriptor(file)); }) != 0) {
    throw EWriteError(kStreamWriteError);
  }
}

namespace {

// What stands at path itself, its levels reached without following a link; false when it cannot
// be examined.
bool StatAt(const std::filesystem::path& path, struct stat& info) {
  return InParent(path, [&info](int parent, const char* name) {
           return ::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW);
         }) == 0;
}

PathStatus StatusFrom(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return {.kind = PathKind::kFile, .mode = info.st_mode & 07777};
  if (S_ISDIR(info.st_mode)) return {.kind = PathKind::kDirectory, .mode = std::nullopt};
  if (S_ISLNK(info.st_mode)) return {.kind = PathKind::kLink, .mode = std::nullopt};
  return {.kind = PathKind::kOther, .mode = std::nullopt};
}

}  // namespace

PathStatus StatusOf(const std::filesystem::path& path) {
  struct stat info {};
  if (!StatAt(path, info)) return {};
  return StatusFrom(info);
}

PathStatus ExamineStatus(const std::filesystem::path& path) {
  struct stat info {};
  const auto parent = OpenParent(path);
  if (!parent) ThrowCannotExamine(path, errno);
  if (Seamed(SystemCall::kExamine, path, [&] {
        return ::fstatat(parent->fd(), parent->name.c_str(), &info, AT_SYMLINK_NOFOLLOW);
      }) != 0) {
    // Only the last name missing from a directory that is there says that nothing is at it. An
    // absolute path is looked up whole: its directory is asked for itself.
    const int error = errno;
    struct stat directory {};
    if ((error == ENOENT || error == ENOTDIR) &&
        (!path.is_absolute() ||
         (::stat(path.parent_path().c_str(), &directory) == 0 && S_ISDIR(directory.st_mode)))) {
      return {};
    }
    ThrowCannotExamine(path, error);
  }
  return StatusFrom(info);
}

bool IsFile(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool IsSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {
  }, second{};
  return StatAt(a, first) && StatAt(b, second) && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

MadeDirectory TryCreateDirectory(const std::filesystem::path& directory) {
  if (Seamed(SystemCall::kCreateDirectory, directory, [&] {
        return InParent(directory,
                        [](int parent, const char* name) { return ::mkdirat(parent, name, 0777); });
      }) == 0) {
    return MadeDirectory::kMade;
  }
  if (errno == EEXIST && StatusOf(directory).kind == PathKind::kDirectory) return MadeDirectory::kExisted;
  return MadeDirectory::kFailed;
}

std::vector<std::filesystem::path> TryListDirectory(const std::filesystem::path& directory) {
  std::vector<std::filesystem::path> names;
  File opened(InParent(directory, [](int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (!opened.valid()) return names;
  DIR* listing = ::fdopendir(Descriptor(opened));
  if (listing == nullptr) return names;
  opened.Release();  // closedir closes it
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

bool TryRemoveFile(const std::filesystem::path& file) {
  return Seamed(SystemCall::kRemove, file, [&] {
           return InParent(file, [](int parent, const char* name) { return ::unlinkat(parent, name, 0); });
         }) == 0;
}

bool TryRemoveDirectory(const std::filesystem::path& directory) {
  return Seamed(SystemCall::kRemove, directory, [&] {
           return InParent(directory, [](int parent, const char* name) {
             return ::unlinkat(parent, name, AT_REMOVEDIR);
           });
         }) == 0;
}

// Each call opens its levels afresh: a few microseconds each.
ScopedDirectoryHolds::ScopedDirectoryHolds() = default;
ScopedDirectoryHolds::~ScopedDirectoryHolds() = default;

void Rename(const std::filesystem::path& from, const std::filesystem::path& to,
            const std::filesystem::path& shown, BusyRetry* retry) {
  // rename replaces a link at `to` itself, and atomically: `to` never goes missing.
  const auto renamed = [&] {
    const auto source = OpenParent(from);
    const auto destination = source ? OpenParent(to) : std::nullopt;
    return destination
               ? ::renameat(source->fd(), source->name.c_str(), destination->fd(), destination->name.c_str())
               : -1;
  };
  while (Seamed(SystemCall::kRename, to, renamed) != 0) {
    const int error = errno;
    if (!retry || !retry->PausedBeforeRetry(error)) ThrowCannotCreate(shown, error);
  }
}

namespace {

// A copy of file at backup, both reached level by level without following a link, for a file system
// without hard links. Throws EFCreateError naming file.
void CopyFile(const std::filesystem::path& file, const std::filesystem::path& backup) {
  try {
    const ReadableFile from = OpenForReading(file, /*through_link=*/false);
    const File to = CreateNew(backup, file);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t at = 0; at < from.size;) {
      const std::size_t got = ReadAt(from.file, at, buffer.data(), buffer.size());
      if (got == 0) break;
      Write(to, buffer.data(), got);
      at += got;
    }
  } catch (const Exception&) {
    TryRemoveFile(backup);
    ThrowCannotCreate(file, EIO);
  }
}

}  // namespace

void Backup(const std::filesystem::path& file, const std::filesystem::path& backup, BusyRetry* retry) {
  const auto linked = [&] {
    const auto source = OpenParent(file);
    const auto destination = source ? OpenParent(backup) : std::nullopt;
    return destination
               ? ::linkat(source->fd(), source->name.c_str(), destination->fd(), destination->name.c_str(), 0)
               : -1;
  };
  int error = 0;
  do {
    if (Seamed(SystemCall::kLink, backup, linked) == 0) return;
    error = errno;
  } while (retry && retry->PausedBeforeRetry(error));
  if (!NoLinksHere(error)) ThrowCannotCreate(file, error);
  CopyFile(file, backup);
}

bool IsMomentaryRefusal(int error_number) { return error_number == EBUSY || error_number == ETXTBSY; }

FileLock TryLockFile(const std::filesystem::path& file) {
  const auto unavailable = [](std::string cause) {
    return FileLock{.state = LockState::kUnavailable, .file = File(), .cause = std::move(cause)};
  };
  while (true) {
    // Opened for writing: an exclusive flock on a network file system needs it. Without blocking:
    // a fifo at the name would otherwise wait for a reader forever.
    File opened(InParent(file, [](int parent, const char* name) {
      return ::openat(parent, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    }));
    if (!opened.valid()) return unavailable(errno == ELOOP ? kNotAPlainFile : SystemErrorText(errno));
    struct stat held {};
    if (::fstat(Descriptor(opened), &held) != 0) return unavailable(SystemErrorText(errno));
    if (!S_ISREG(held.st_mode)) return unavailable(kNotAPlainFile);
    int locked;
    while ((locked = Seamed(SystemCall::kLock, file,
                            [&] { return ::flock(Descriptor(opened), LOCK_EX | LOCK_NB); })) != 0 &&
           errno == EINTR) {
    }
    if (locked != 0) {
      if (errno == EWOULDBLOCK) return {.state = LockState::kHeldElsewhere, .file = File(), .cause = {}};
      return unavailable(SystemErrorText(errno));
    }
    // A lock file removed or replaced between the open and the lock would let the next one lock a
    // file of its own: the lock counts only on the file that bears the name now.
    struct stat named {};
    if (InParent(file,
                 [&named](int parent, const char* name) {
                   return ::fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW);
                 }) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      return {.state = LockState::kTaken, .file = std::move(opened), .cause = {}};
    }
  }
}

void RemoveAndUnlock(FileLock& lock, const std::filesystem::path& file) {
  // Still holding it: a waiting updater that opened this file finds, once it has the lock, that the
  // name no longer leads to it, and opens anew (TryLockFile).
  TryRemoveFile(file);
  lock.file = File();
}

void ThrowDirectoryInTheWay(const std::filesystem::path& file) { ThrowCannotCreate(file, EISDIR); }

unsigned DefaultFileMode() {
  // umask can only be read by setting it; it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool TrySetFileMode(const File& file, unsigned mode) {
  return ::fchmod(Descriptor(file), static_cast<mode_t>(mode)) == 0;
}

bool TrySetFileTimes(const File& opened, const std::filesystem::path& file, const std::tm& local_time) {
  std::tm copy = local_time;
  copy.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&copy);
  if (seconds == static_cast<std::time_t>(-1)) return false;
  // The last-access time stays as the file system set it; there is no settable creation time.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  return Seamed(SystemCall::kSetTimes, file, [&] { return ::futimens(Descriptor(opened), times); }) == 0;
}

std::optional<std::string> SystemProfileString(const std::filesystem::path&, const std::string&,
                                               const std::string&, const std::string&) {
  return std::nullopt;
}

std::optional<std::filesystem::path> TryExecutablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::string SystemErrorText(int error_number) {
  char buffer[256] = {};
  // The GNU strerror_r may hand back a static text instead of filling the buffer.
  std::string text = ::strerror_r(error_number, buffer, sizeof buffer);
  while (!text.empty() && std::string_view(" \t\r\n.").find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
  return text;
}

bool TryStartProduct(const std::string& file_name) {
  std::optional<std::filesystem::path> product;
  try {
    product = FindProduct(file_name);
  } catch (const std::exception&) {
    return false;
  }
  if (!product) return false;
  std::string path = product->string();
  std::string name = file_name;
  char* argv[] = {name.data(), nullptr};
  Pipe report;
  if (!report.ok()) return false;

  // Double fork: the intermediate child exits at once and is reaped here, so the product is
  // adopted by init and never lingers as our zombie. fork, not posix_spawn, because the
  // intermediate must start a session of its own before it starts the product.
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::setsid();
    const pid_t grandchild = ::fork();
    if (grandchild == 0) ExecProduct(path.c_str(), argv, report.write_end());
    _exit(grandchild < 0 ? 1 : 0);
  }
  report.CloseWrite();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  // The pipe closes on a successful exec; an errno arrives when exec failed.
  int exec_error = 0;
  ssize_t got;
  while ((got = ::read(report.read_end(), &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
  }
  return got == 0;
}

void AdviseLargeBuffer(void* data, std::size_t size) noexcept {
  // The pages the buffer touches, whole: a large buffer has a mapping of its own, which this covers
  // from end to end, so that the mapping stays one piece the allocator can grow or move in place.
  // Large pages are a hint; on the odd page beside a small buffer it changes nothing but that.
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = begin & ~(page - 1);
  const std::uintptr_t last = (begin + size + page - 1) & ~(page - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace update::platform
