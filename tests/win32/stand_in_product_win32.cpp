// A stand-in for the product in the updater's end-to-end tests: a Windows program that records in
// its current directory that it was started, with the Windows version it was told ("started 5.1"),
// which the version gate's tests read. Plain Win32 calls keep it a few kilobytes, so the test
// packages stay small.
#include <windows.h>

#include <cstdio>

int main() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  ::GetVersionExW(&version);
  char text[64];
  const int length =
      std::snprintf(text, sizeof text, "started %lu.%lu", version.dwMajorVersion, version.dwMinorVersion);
  const HANDLE marker = ::CreateFileW(L"product-started.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  const bool ok = ::WriteFile(marker, text, static_cast<DWORD>(length), &written, nullptr) &&
                  written == static_cast<DWORD>(length);
  ::CloseHandle(marker);
  return ok ? 0 : 1;
}
