// Decoding an entry's name bytes to UTF-8: strict UTF-8 when the entry's language encoding flag
// (bit 11) is set, code page 437 otherwise, entry by entry as APPNOTE 4.4.4 describes the flag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace update::zip {

inline constexpr std::uint16_t kUtf8NameFlag = 1u << 11;

// Throws EEncodingError kNoMapping when a flagged name is not well-formed UTF-8.
std::string DecodeEntryName(std::string_view bytes, std::uint16_t flags);

}  // namespace update::zip
