// Lower case through the system's own tables (CharLowerBuffW), as Windows programs derive titles.
#include <windows.h>

#include "display/lower_case.h"

namespace display {

char32_t LowerCase(char32_t c) {
  // One UTF-16 unit at a time: characters outside the basic plane and lone surrogates stay as they are.
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return c;
  wchar_t unit = static_cast<wchar_t>(c);
  ::CharLowerBuffW(&unit, 1);
  return static_cast<char32_t>(unit);
}

}  // namespace display
