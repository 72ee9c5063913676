// See utf8.h. Hand-written because the standard's UTF-8 converters are deprecated (and throw or stop
// at the first bad byte), and iconv cannot keep undecodable bytes for the way back.
#include "update/text/utf8.h"

namespace update::text {
namespace {

// Added to a byte from 0x80 up, this lands in the low surrogates, which FirstUtf8Sequence refuses,
// so an escape cannot be confused with a decoded character.
constexpr char32_t kEscapeBase = 0xDC00;

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

// Nothing is checked here: a surrogate comes out as three bytes that FirstUtf8Sequence would
// refuse. U+00E9 takes the two-byte branch and becomes C3 A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::optional<Utf8Sequence> FirstUtf8Sequence(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length;
  char32_t c;
  // Narrowed below for four lead bytes: after E0 or F0 a smaller second byte would spell an
  // overlong form, after ED a larger one would give a surrogate, and after F4 a value above
  // U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range (RFC 3629 4)
  if (lead < 0x80) {
    return Utf8Sequence{lead, 1};
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // Continuation bytes cannot lead, C0 and C1 could begin only overlong forms, and F5 upwards
    // would exceed U+10FFFF.
    return std::nullopt;
  }
  // Keeps the loop's indexing inside bytes; a sequence cut off by the end counts as malformed.
  if (bytes.size() < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(bytes[k]);
    if (k == 1 ? (b < low || b > high) : !IsContinuation(bytes[k])) return std::nullopt;
    // Each continuation byte adds six bits: for E2 82 AC, c goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
  }
  return Utf8Sequence{c, length};
}

bool IsWellFormedUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto sequence = FirstUtf8Sequence(bytes);
    if (!sequence) return false;
    bytes.remove_prefix(sequence->length);
  }
  return true;
}

std::u32string DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  while (!bytes.empty()) {
    const auto sequence = FirstUtf8Sequence(bytes);
    // ASCII bytes always decode, so an escaped byte is at least 0x80. In C3 41 the C3 lacks its
    // continuation and becomes U+DCC3, then 41 is read as A.
    out += sequence ? sequence->code_point : kEscapeBase + static_cast<unsigned char>(bytes[0]);
    // A failure consumes one byte, not the length its lead promised, so a good sequence right
    // after it is still found.
    bytes.remove_prefix(sequence ? sequence->length : 1);
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view characters) {
  std::string out;
  for (const char32_t c : characters) {
    // The exact range DecodeUtf8 produces; other surrogates go through AppendUtf8 like ordinary
    // code points.
    if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
      out += static_cast<char>(c - kEscapeBase);
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::size_t CountUtf8Characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += !IsContinuation(c);
  return count;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t count) {
  std::size_t characters = 0;
  // The cut falls where character count + 1 begins, so the continuation bytes of the last kept one
  // stay with it. For C3 A9 61 and count 1 it is at index 2.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsContinuation(text[i]) && ++characters > count) return text.substr(0, i);
  return text;
}

}  // namespace update::text
