// Holds a file open the way the product still closing, or a virus scanner reading it, holds it:
// others may read it, but not write, rename, replace or delete it (no FILE_SHARE_WRITE, no
// FILE_SHARE_DELETE). It holds the file until its standard input ends, so the test that starts it
// decides how long, and announces that it holds it by setting the inherited event whose handle is
// its second argument. Exit code 1: the file could not be opened.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const HANDLE file =
      ::CreateFileA(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  ::SetEvent(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 10))));
  char unused = 0;
  DWORD read = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &unused, 1, &read, nullptr) && read != 0) {
  }
  ::CloseHandle(file);
  return 0;
}
