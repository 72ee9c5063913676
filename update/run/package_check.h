// What a build with publisher keys asks of a downloaded package before anything of it is written:
// a signature by one of its keys, and a release no older than the one installed in the current
// directory. A build without keys asks nothing and keeps no record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "update/memory_stream.h"

namespace update {

// Throws kUnsignedPackageMessage for a package none of public_keys signed (package_signature.h)
// and kOlderPackageMessage for one older than the installed product (release_record.h). Returns
// the release number for the commit to record: none without keys, or for a package signed the
// first way.
std::optional<std::uint64_t> CheckPackage(const TMemoryStream& package, std::string_view public_keys);

}  // namespace update
