// See run_program.h: a ProgramProcess waited for.
#include <chrono>

#include "tests/support/program_process.h"
#include "tests/support/run_program.h"

namespace testing_support {

int RunProgram(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  ProgramProcess process(argv, cwd, {});
  return process.WaitFor(std::chrono::minutes(2)).value_or(-1);
}

}  // namespace testing_support
