// See package_check.h.
#include "update/run/package_check.h"

#include "update/install/installation.h"
#include "update/install/release_record.h"
#include "update/signature/package_signature.h"

namespace update {

std::optional<std::uint64_t> CheckPackage(const TMemoryStream& package, std::string_view public_keys) {
  if (public_keys.empty()) return std::nullopt;
  const auto release = CheckPackageSignature(package, public_keys);
  RefuseOlderRelease(release, kInstallDirectory);
  return release;
}

}  // namespace update
