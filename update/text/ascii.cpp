// See ascii.h.
#include "update/text/ascii.h"

#include <algorithm>

namespace update::text {

std::string ToLower(std::string_view text) {
  std::string lower(text);
  // The lambda picks the char overload; the bare name ToLower is overloaded and could not be
  // deduced as the argument.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return ToLower(c); });
  return lower;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so a prefix of the other text is not equal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return ToLower(x) == ToLower(y); });
}

std::string_view Trim(std::string_view text, std::string_view characters) {
  const std::size_t first = text.find_first_not_of(characters);
  if (first == std::string_view::npos) return {};
  // The result is a view into text's own bytes. For " a b " first is 1 and the last kept index 3,
  // giving 3 characters.
  return text.substr(first, text.find_last_not_of(characters) - first + 1);
}

}  // namespace update::text
