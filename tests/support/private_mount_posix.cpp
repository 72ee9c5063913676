// See private_mount.h.
#include "tests/support/private_mount.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace testing_support {
namespace {

// Gives the calling process its own mounts. MountPrivateTmpfs leaves the shared namespace, cuts
// propagation and only then mounts; RemountReadOnly changes that same mount, so it comes second. A
// failed step returns at once with errno's text.
std::string Refused(const std::string& what) { return what + " refused: " + std::strerror(errno); }

}  // namespace

std::string MountPrivateTmpfs(const std::filesystem::path& directory, std::size_t size) {
  if (::unshare(CLONE_NEWNS) != 0) return Refused("a private mount namespace was");
  // Keeps the mount from propagating back to the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Refused("making the mounts private was");
  // A size of 4096 gives "size=4096,mode=0755"; without a suffix the number counts bytes.
  const std::string options = "size=" + std::to_string(size) + ",mode=0755";
  if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return Refused("mounting a tmpfs was");
  return "";
}

std::string RemountReadOnly(const std::filesystem::path& directory) {
  if (::mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
    return Refused("remounting read-only was");
  return "";
}

}  // namespace testing_support
