// POSIX implementation of platform.h.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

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
  std::error_code error;
  const auto own = ExecutablePath();
  directories.push_back(own.parent_path());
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

}  // namespace

bool File::Close() {
  if (handle_ == kNone) return true;
  // No retry on EINTR: the descriptor is gone either way on Linux.
  const bool ok = ::close(static_cast<int>(handle_)) == 0;
  handle_ = kNone;
  return ok;
}

int LastError() { return errno; }

int IsADirectoryError() { return EISDIR; }

bool IsAlreadyExistsError(int error_number) { return error_number == EEXIST; }

File OpenForWriting(const std::filesystem::path& file, CreateMode mode) {
  const int flags = mode == CreateMode::kNew ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW
                                             : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int fd = ::open(file.c_str(), flags, 0666);
  return File(fd < 0 ? File::kNone : fd);
}

File OpenForReading(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  return File(fd < 0 ? File::kNone : fd);
}

std::optional<std::size_t> WriteSome(const File& file, const void* data, std::size_t count) {
  while (true) {
    const ssize_t written = ::write(Descriptor(file), data, count);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return std::nullopt;
    return static_cast<std::size_t>(written);
  }
}

std::optional<std::size_t> ReadSomeAt(const File& file, std::uint64_t offset, void* data, std::size_t count) {
  while (true) {
    const ssize_t got = ::pread(Descriptor(file), data, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    return static_cast<std::size_t>(got);
  }
}

std::optional<FileStatus> StatusOf(const File& file) {
  struct stat info {};
  if (::fstat(Descriptor(file), &info) != 0) return std::nullopt;
  return FileStatus{.size = static_cast<std::uint64_t>(info.st_size), .is_directory = S_ISDIR(info.st_mode)};
}

bool IsDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

unsigned DefaultFileMode() {
  // umask can only be read by setting it; it is put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void SetFileMode(const File& file, unsigned mode) { ::fchmod(Descriptor(file), static_cast<mode_t>(mode)); }

std::optional<std::string> SystemProfileString(const std::filesystem::path&, const std::string&,
                                               const std::string&, const std::string&) {
  return std::nullopt;
}

OsVersion CurrentOsVersion() { return {}; }

std::filesystem::path ExecutablePath() { return std::filesystem::read_symlink("/proc/self/exe"); }

std::string SystemErrorText(int error_number) {
  char buffer[256] = {};
  // The GNU strerror_r may hand back a static text instead of filling the buffer.
  std::string text = ::strerror_r(error_number, buffer, sizeof buffer);
  while (!text.empty() && std::string_view(" \t\r\n.").find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
  return text;
}

bool StartProduct(const std::string& file_name) {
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

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // rename replaces a symbolic link at `to` itself rather than the file it points to.
  std::filesystem::rename(from, to);
}

void SetFileTimes(const std::filesystem::path& file, const std::tm& local_time) {
  std::tm copy = local_time;
  copy.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&copy);
  if (seconds == static_cast<std::time_t>(-1)) return;
  // The last-access time stays as the file system set it; there is no settable creation time.
  const timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

void AdviseLargeBuffer(void* data, std::size_t size) noexcept {
  // Only whole 2 MiB-aligned ranges inside the buffer can take large pages; the advice must not
  // reach memory beyond it.
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = (begin + size) & ~(kLargePage - 1);
  if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace update::platform
