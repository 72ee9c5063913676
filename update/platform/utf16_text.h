// UTF-8 (the engine's texts) to and from UTF-16 (the Windows API's texts). Windows build only.
#pragma once

#include <string>
#include <string_view>

namespace update {

// Invalid sequences become U+FFFD either way.
std::wstring ToUtf16(std::string_view utf8);
std::string ToUtf8(std::wstring_view utf16);

}  // namespace update
