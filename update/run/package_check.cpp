// See package_check.h.
#include "update/run/package_check.h"

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"
#include "update/install/release_record.h"
#include "update/signature/package_signature.h"

namespace update {

// Without keys it returns before floor is looked at, so a floor alone refuses nothing.
std::optional<std::uint64_t> CheckPackage(const TMemoryStream& package, std::string_view public_keys,
                                          const std::optional<std::uint64_t>& floor) {
  if (public_keys.empty()) return std::nullopt;
  const auto release = CheckPackageSignature(package, public_keys);
  // An equal number passes: a floor of 7 refuses 6 and a package without a number, and lets 7
  // through.
  if (floor && (!release || *release < *floor)) throw Exception(kOlderPackageMessage);
  // An unnumbered package gets this far only when no floor is set.
  RefuseOlderRelease(release, kInstallDirectory);
  return release;
}

}  // namespace update
