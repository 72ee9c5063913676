// UTF-8 for the few places that work on characters rather than bytes: writing code points (ZIP
// names in code page 437), reading them back without losing a byte (the application title), checking
// a name is well formed, and counting characters (settings values, path lengths).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace update::text {

// Appends c (at most U+10FFFF) in its shortest UTF-8 form.
void AppendUtf8(std::string& out, char32_t c);

// The well-formed sequence (RFC 3629: shortest form, no surrogate, nothing above U+10FFFF) that
// bytes begins with; nullopt when it begins with none.
struct Utf8Sequence {
  char32_t code_point;
  std::size_t length;
};
std::optional<Utf8Sequence> FirstUtf8Sequence(std::string_view bytes);

bool IsWellFormedUtf8(std::string_view bytes);

// Decodes bytes; a byte that begins no well-formed sequence becomes U+DC00 plus its value (U+DC80
// to U+DCFF, code points no well-formed text holds), so EncodeUtf8 gives back the same bytes.
std::u32string DecodeUtf8(std::string_view bytes);
std::string EncodeUtf8(std::u32string_view characters);

// Characters as every byte that is no continuation byte (10xxxxxx) counts them: one for each
// sequence, and one for each stray byte that begins none.
std::size_t CountUtf8Characters(std::string_view text);

// The first count characters of text (counted as above), never ending inside a sequence.
std::string_view Utf8Prefix(std::string_view text, std::size_t count);

}  // namespace update::text
