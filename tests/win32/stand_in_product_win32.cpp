// A stand-in for the product in the updater's end-to-end tests: a Windows program that records in
// its current directory that it was started. Plain Win32 calls keep it a few kilobytes, so the test
// packages stay small.
#include <windows.h>

int main() {
  const HANDLE marker = ::CreateFileW(L"product-started.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  constexpr char kText[] = "started";
  DWORD written = 0;
  const bool ok =
      ::WriteFile(marker, kText, sizeof kText - 1, &written, nullptr) && written == sizeof kText - 1;
  ::CloseHandle(marker);
  return ok ? 0 : 1;
}
