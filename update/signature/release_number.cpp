// See release_number.h.
#include "update/signature/release_number.h"

#include <charconv>

namespace update {

std::optional<std::uint64_t> ParseReleaseNumber(std::string_view text) {
  // from_chars takes no sign and no blank but does take leading zeros, which are refused here.
  if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace update
