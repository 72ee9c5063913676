// Runs a program to its end for a test, in a given current directory, on either system: what a
// test needs when the program must end in ways a test process cannot survive (a crash).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The program's exit code; -1 when a signal ended it or it outlived two minutes (it is then
// killed). argv[0] is the program's path.
int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

}  // namespace testing_support
