// Base64 (RFC 4648, standard alphabet, padded) for keys and signatures kept as text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace update {

std::string Base64Encode(std::span<const std::uint8_t> bytes);

// Accepts only the canonical encoding: no blanks or line breaks, correct padding, zero spare bits.
// Anything else is nullopt, so one byte string has exactly one accepted text.
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);

}  // namespace update
