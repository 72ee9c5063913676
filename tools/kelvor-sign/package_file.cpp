// See package_file.h. The tool runs on a publisher's POSIX build machine: modes, exclusive creation
// and rename come straight from POSIX, which std::filesystem cannot do without a race.
#include "tools/kelvor-sign/package_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "update/exceptions.h"

namespace kelvor_sign {
namespace {

using update::Exception;

// Reads files whole and writes them so that a failure leaves no partial result under the final
// name. Writing takes one of two paths: CreateNewFile claims a name that must be free and removes
// it again on failure, while StagedFile prepares a temporary file beside the target and renames it
// over the target in Commit. Both go through WriteAll and FinishWrite, and the small guard classes
// clean up on the way out. SystemReason reads errno, so it has to be called before another system
// call can change it.
std::string SystemReason() { return std::strerror(errno); }

// Closes on destruction; Close() reports a failed close, which can be a lost write.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  bool Close() {
    // Gives up the number before closing, so the destructor does not close it a second time even
    // when this close reports a failure.
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Removes the file on destruction unless Keep() was called.
class RemoveUnlessKept {
 public:
  explicit RemoveUnlessKept(std::filesystem::path file) : file_(std::move(file)) {}
  ~RemoveUnlessKept() {
    if (!file_.empty()) ::unlink(file_.c_str());
  }
  RemoveUnlessKept(const RemoveUnlessKept&) = delete;
  RemoveUnlessKept& operator=(const RemoveUnlessKept&) = delete;
  void Keep() { file_.clear(); }

 private:
  std::filesystem::path file_;
};

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& file) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure too; otherwise the loop could run forever.
    if (written <= 0) throw Exception("Cannot write " + QuotedPath(file) + ": " + SystemReason());
    // write may take less than it was given: of 10000 bytes it may accept 4096, and the next round
    // continues with the remaining 5904.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

void FinishWrite(FileDescriptor& fd, const std::filesystem::path& file) {
  // Syncing comes first because it needs the open descriptor. If it fails, Close is not reached
  // and the destructor closes the file.
  if (::fsync(fd.get()) != 0 || !fd.Close()) {
    throw Exception("Cannot write " + QuotedPath(file) + ": " + SystemReason());
  }
}

}  // namespace

std::string QuotedPath(const std::filesystem::path& file) { return "\"" + file.string() + "\""; }

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) throw Exception("Cannot read " + QuotedPath(file) + ": " + SystemReason());
  std::vector<std::uint8_t> bytes;
  struct stat status {};
  // The size is just a hint that saves reallocations. The loop reads to the end of the file, so a
  // file that grows or has no fixed size is still read whole.
  if (::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  }
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw Exception("Cannot read " + QuotedPath(file) + ": " + SystemReason());
    if (count == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + count);
  }
}

void RefuseIrregularFile(const std::filesystem::path& file) {
  struct stat status {};
  // A name that cannot be examined, such as one that does not exist yet, passes; opening or
  // creating it reports the trouble later.
  if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    throw Exception(
        QuotedPath(file) + " is " +
        (S_ISDIR(status.st_mode) ? "a folder" : "no regular file (a device, a fifo or a socket)") +
        "; a package is a regular file, and nothing else is read as one or replaced by one");
  }
}

StagedFile::StagedFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode)
    : file_(file), target_(file) {
  RefuseIrregularFile(file);
  struct stat status {};
  // lstat also succeeds for a dangling link. canonical then fails on it, so such a link is refused
  // rather than treated as a new file.
  if (::lstat(file.c_str(), &status) == 0) {
    std::error_code error;
    // The rename must hit the file behind a link; renaming over the given name would replace the
    // link itself.
    target_ = std::filesystem::canonical(file, error);
    if (error) throw Exception("Cannot replace " + QuotedPath(file) + ": " + error.message());
    // Asks again because the status above may describe the link, whose mode is not the file's.
    if (::stat(target_.c_str(), &status) != 0) {
      throw Exception("Cannot replace " + QuotedPath(file) + ": " + SystemReason());
    }
    mode = status.st_mode & 07777;
  } else {
    // The mask can be read only by setting it, so it is put back at once. It must be applied by
    // hand because fchmod ignores it: 0644 under a mask of 027 becomes 0640.
    const mode_t mask = ::umask(0);  // a new file's mode as open() would make it
    ::umask(mask);
    mode &= ~static_cast<unsigned>(mask);
  }
  // The temporary file sits in the target's folder because rename cannot move a file between file
  // systems. mkstemp fills in the X characters in this string.
  std::string temporary = target_.string() + ".XXXXXX";
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0)
    throw Exception("Cannot create a temporary file beside " + QuotedPath(file) + ": " + SystemReason());
  temporary_ = temporary;
  // A constructor that throws gets no destructor call, so the temporary file has to be removed
  // here.
  try {
    // Failures name the package: the temporary file is gone by the time the message is read.
    WriteAll(fd.get(), bytes, file);
    // mkstemp creates the file for its owner alone; the intended bits are set before it takes the
    // target's name.
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
      throw Exception("Cannot write " + QuotedPath(file) + ": " + SystemReason());
    }
    FinishWrite(fd, file);
  } catch (const Exception&) {
    ::unlink(temporary_.c_str());
    throw;
  }
}

StagedFile::~StagedFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void StagedFile::Commit() {
  // On failure temporary_ stays set, so the destructor still removes the file. Clearing it after
  // success keeps the destructor from unlinking a name that is no longer ours.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    throw Exception("Cannot replace " + QuotedPath(file_) + ": " + SystemReason());
  }
  temporary_.clear();
}

void CreateNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode) {
  // O_EXCL: an existing key is never overwritten, and the mode is set at creation, never widened later.
  FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (fd.get() < 0) throw Exception("Cannot create " + QuotedPath(file) + ": " + SystemReason());
  // Created after the open has succeeded, so a refusal because the file exists never deletes that
  // existing file.
  RemoveUnlessKept cleanup(file);
  WriteAll(fd.get(), bytes, file);
  FinishWrite(fd, file);
  cleanup.Keep();
}

void WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode) {
  StagedFile(file, bytes, mode).Commit();
}

}  // namespace kelvor_sign
