// See environment_locale.h.
#include "tests/support/environment_locale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

bool AdoptEnvironmentLocale() {
  const char* wanted = std::getenv("UPDATER_TEST_LOCALE");
  if (wanted == nullptr || *wanted == '\0') return false;
  // MB_CUR_MAX follows the locale in force, so it is read only after setlocale has succeeded;
  // under a UTF-8 locale it exceeds 1 and the program ends.
  if (std::setlocale(LC_ALL, wanted) == nullptr || MB_CUR_MAX != 1) {
    std::fprintf(stderr, "the 8-bit locale %s is not available\n", wanted);
    std::exit(1);
  }
  return true;
}

}  // namespace testing_support
