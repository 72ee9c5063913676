// Lower case through the C.UTF-8 locale's tables (glibc's wchar_t is UTF-32).
#include <locale.h>

#include <clocale>
#include <cwctype>

#include "display/lower_case.h"
#include "update/text/ascii.h"

namespace display {

char32_t LowerCase(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (c < 0x80) return static_cast<char32_t>(update::text::ToLower(static_cast<char>(c)));
  if (utf8 == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

}  // namespace display
