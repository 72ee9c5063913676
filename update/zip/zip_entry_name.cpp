// See zip_entry_name.h.
#include "update/zip/zip_entry_name.h"

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update::zip {
namespace {

// Code page 437, bytes 0x80 to 0xFF; the lower half is ASCII. A fixed table rather than iconv,
// whose IBM437 module is missing from slim installs; the mapping itself never changes.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Three bytes are enough here: the callers pass ASCII or an entry of kCp437High, whose char16_t
// values stay below 0x10000.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Cannot fail, since each of the 256 byte values has a mapping. Control bytes below 0x20 pass
// through as they are, not as the code page's graphic symbols.
std::string FromCp437(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) {
    const auto b = static_cast<unsigned char>(byte);
    // Byte 0x82 reads index 2 of the table, U+00E9, and is written as C3 A9, so the result can be
    // longer than the input.
    AppendUtf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp437High[b - 0x80]});
  }
  return out;
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view bytes) {
  // Stands at the start of a sequence on each pass; everything before it has been accepted. An
  // empty name skips the loop and is well formed.
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // E0 80 to E0 9F would spell characters below U+0800, which have a shorter form.
      if (lead == 0xE0) low = 0xA0;
      // ED A0 and up would decode to the surrogates U+D800 to U+DFFF.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // F0 80 to F0 8F would spell characters below U+10000, again overlong.
      if (lead == 0xF0) low = 0x90;
      // F4 8F BF BF is U+10FFFF, the last code point; F4 90 would go past it.
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // Compares what is left, which is at least 1 here, so the reads of bytes[i + k] below stay
    // inside the name.
    if (bytes.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      // Only the second byte has a range that depends on the lead; later ones may be any
      // continuation byte.
      const bool ok = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
      if (!ok) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string DecodeEntryName(std::string_view bytes, std::uint16_t flags) {
  // The flag alone decides. An unflagged name that happens to hold valid UTF-8 is still read as
  // code page 437: C3 A9 becomes two characters, U+251C and U+2310.
  if ((flags & kUtf8NameFlag) == 0) return FromCp437(bytes);
  // A flagged name with bad bytes is refused rather than retried as code page 437.
  if (!IsWellFormedUtf8(bytes)) throw EEncodingError(kNoMapping);
  return std::string(bytes);
}

}  // namespace update::zip
