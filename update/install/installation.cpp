// The hand-over: save the package, unpack it, delete it, start the product, ask to quit.
#include "update/install/installation.h"

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/commit_recovery.h"
#include "update/install/install_lock.h"
#include "update/install/zip_extraction.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {
namespace {

// Writes the whole buffer from its first byte, whatever its position. A save that fails part way
// removes what it wrote: a cut-off archive is of no use and must not pass for a package.
void SaveToFile(const TMemoryStream& stream, const std::filesystem::path& file) {
  platform::File out = platform::CreateForWriting(file);
  try {
    platform::Write(out, stream.Memory(), static_cast<std::size_t>(stream.Size()));
    // No write-out is started, nor waited for: the deletion after the unpacking drops what is
    // still unwritten, and until then its pages would only stand in the disk's way of the staged
    // files (with a journal in ordered mode a commit waits for every block allocated before it).
    out.Close();
  } catch (...) {
    out = platform::File();
    platform::TryRemoveFile(file);
    throw;
  }
}

}  // namespace

void InstallPackage(const TMemoryStream& mystream, const std::optional<std::uint64_t>& release,
                    const std::function<void()>& terminate) {
  // Without the lock the probe and the download may run, where nothing changes; the package is not
  // saved.
  RequireInstallLock();
  SaveToFile(mystream, kPackageFileName);
  // The entries decode from the download buffer, which holds the very bytes just saved: reading
  // them back from the file would only cost time.
  zip::ExtractZip({mystream.Memory(), static_cast<std::size_t>(mystream.Size())}, kInstallDirectory, 0,
                  release);
  platform::TryRemoveFile(kPackageFileName);
  platform::TryStartProduct(kProductFileName);
  if (terminate) terminate();
}

void CompleteInterruptedInstallation() {
  const platform::ScopedDirectoryHolds holds;
  // Without the lock a run goes on only where there is nothing to complete or sweep: a read-only
  // product folder with nothing new stays silent.
  if (InstallLockMissing() && InterruptedWorkLeft(kInstallDirectory)) RequireInstallLock();
  CompleteInterruptedCommit(kInstallDirectory);
  RemoveLeftovers(kInstallDirectory);
}

}  // namespace update
