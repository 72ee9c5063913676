// See directory_link.h. Windows makes a link where the user may; wine pretends to and makes
// nothing, so there the host's ln makes it.
#include <windows.h>

#include <chrono>
#include <string>

#include "tests/support/directory_link.h"
#include "tests/support/wait_bound.h"
#include "update/platform/platform.h"

namespace testing_support {
namespace {

// Runs a command on the host system under wine, through its shell, and waits until done holds
// (wine may report a host process ended before its work shows). Whether done came to hold. Paths in
// the command are the host's (HostPath).
template <typename Done>
bool RunOnHost(const std::string& command, Done&& done) {
  std::wstring line = L"Z:\\bin\\sh -c \"" + std::wstring(command.begin(), command.end()) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    return false;
  }
  const auto bound = std::chrono::milliseconds(kWaitBound);
  ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(bound.count()));
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < end) ::Sleep(50);
  return done();
}

template <typename Function>
Function Kernel32(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), name)));
}

// The host's path of path under wine; "" elsewhere.
std::string HostPath(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  const auto unix_name = Kernel32<UnixName>("wine_get_unix_file_name");
  if (!unix_name) return "";
  char* name = unix_name(std::filesystem::absolute(path).c_str());
  const std::string text = name ? name : "";
  ::HeapFree(::GetProcessHeap(), 0, name);
  return text;
}

bool IsLink(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target) {
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  constexpr DWORD kDirectoryLink = 1;  // SYMBOLIC_LINK_FLAG_DIRECTORY, past the headers' Windows
  const auto create_link = Kernel32<CreateLink>("CreateSymbolicLinkW");
  if (create_link && create_link(link.c_str(), target.c_str(), kDirectoryLink) && IsLink(link)) return true;
  const std::string host_target = HostPath(target),
                    host_parent = HostPath(link.parent_path().empty() ? "." : link.parent_path());
  return !host_target.empty() &&
         RunOnHost("/bin/ln -s '" + host_target + "' '" + host_parent + "/" + link.filename().string() + "'",
                   [&] { return IsLink(link); });
}

// Wine's own removal of a link to a directory removes the directory it leads to, when empty.
void RemoveDirectoryLink(const std::filesystem::path& link) {
  if (!IsLink(link)) return;
  const std::string host_parent = HostPath(link.parent_path().empty() ? "." : link.parent_path());
  if (host_parent.empty()) {
    ::RemoveDirectoryW(link.c_str());
    return;
  }
  RunOnHost("/bin/rm -f '" + host_parent + "/" + link.filename().string() + "'",
            [&] { return !IsLink(link); });
}

// Each level is opened without following a link, and one that is refused as a file the system
// cannot reach.
std::string LinkedLevelText() { return update::platform::SystemErrorText(ERROR_CANT_ACCESS_FILE); }

}  // namespace testing_support
