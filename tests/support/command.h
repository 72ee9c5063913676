// Runs a shell command for a test and captures what it printed (stdout and stderr together).
#pragma once

#include <string>

namespace testing_support {

struct CommandResult {
  int exit_code;  // -1 when the command did not exit normally
  std::string output;
};

CommandResult RunCommand(const std::string& command);

// text in single quotes, safe to paste into a shell command.
std::string ShellQuote(const std::string& text);

}  // namespace testing_support
