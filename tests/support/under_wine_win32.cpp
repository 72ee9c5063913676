// See under_wine.h. wine's ntdll exports wine_get_version; Windows' has no such function.
#include <windows.h>

#include "tests/support/under_wine.h"

namespace testing_support {

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testing_support
