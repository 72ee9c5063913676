// The release number a publisher signs into a package: an unsigned 64-bit count that grows with each
// release, written in decimal. The package's signature, the installed product's release record and
// kelvor-sign's --release all read it with the one rule here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace update {

// Decimal digits only, without a leading zero (one spelling per number, as the signature's base64),
// at most 18446744073709551615; nullopt for anything else.
std::optional<std::uint64_t> ParseReleaseNumber(std::string_view text);

}  // namespace update
