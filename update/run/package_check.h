// What a build with publisher keys asks of a downloaded package before anything of it is written:
// a signature by one of its keys, a release no older than the one installed in the current
// directory, and none below the build's floor. A build without keys asks nothing and keeps no record.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "update/memory_stream.h"

namespace update {

// Throws kUnsignedPackageMessage for a package none of public_keys signed (package_signature.h)
// and kOlderPackageMessage for one older than the installed product (release_record.h) or, with a
// floor, numbered below it or without a number: a fresh installation has no record, and the floor
// (the release the updater shipped in) keeps its first update from being a rollback. Returns the
// release number for the commit to record: none without keys, or for a package signed the first way.
std::optional<std::uint64_t> CheckPackage(const TMemoryStream& package, std::string_view public_keys,
                                          const std::optional<std::uint64_t>& floor = std::nullopt);

}  // namespace update
