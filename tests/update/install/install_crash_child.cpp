// A program for the commit crash table: installs the package file argv[1] into its current
// directory as release argv[3], ending itself right before the argv[2]th file-system call, as a
// crash there would.
// Exit code: kEndedByFaultSeam when it ended there, 0 when the installation completed, 1 when it
// failed (the message on standard error).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "update/exceptions.h"
#include "update/install/installation.h"
#include "update/memory_stream.h"
#include "update/platform/fault_seam.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: install_crash_child PACKAGE STEP RELEASE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  update::TMemoryStream package;
  package.Write(bytes.data(), bytes.size());
  using update::platform::FaultAction;
  const update::platform::ScopedFaultPlan crash({.calls = update::platform::kEveryCall,
                                                 .nth = std::atoi(argv[2]),
                                                 .action = FaultAction::kEndProcess,
                                                 .observe = nullptr});
  try {
    update::InstallPackage(package, std::strtoull(argv[3], nullptr, 10), nullptr);
  } catch (const update::Exception& failure) {
    std::fprintf(stderr, "%s\n", failure.Message().c_str());
    return 1;
  }
  return 0;
}
