// See run_program.h: CreateProcessW and a wait on the process handle.
#include <windows.h>

#include <stdexcept>

#include "tests/support/run_program.h"
#include "update/platform/utf16_text.h"

namespace testing_support {
namespace {

// One argument as the C runtime's command-line parser reads it back; the tests' arguments hold no
// quotation marks or trailing backslashes.
std::wstring Quoted(const std::string& argument) { return L"\"" + update::ToUtf16(argument) + L"\""; }

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  std::wstring command;
  for (const auto& argument : argv) command += (command.empty() ? L"" : L" ") + Quoted(argument);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const std::wstring program = update::ToUtf16(argv.at(0));
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(),
                        &startup, &info)) {
    throw std::runtime_error("cannot start " + argv[0]);
  }
  DWORD code = static_cast<DWORD>(-1);
  if (::WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0) {
    ::GetExitCodeProcess(info.hProcess, &code);
  } else {
    ::TerminateProcess(info.hProcess, code);
  }
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return static_cast<int>(code);
}

}  // namespace testing_support
