// Package bytes in, unpacked into a fresh directory that holds only the package, as the
// installation does. Invariants: nothing appears outside that directory; a failure leaves the
// directory exactly as it was (the package alone, unchanged); a success leaves no temporary file
// and nothing but regular files and directories.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>

#include "fuzz/no_disk_waits.h"
#include "fuzz/scratch_dir.h"
#include "update/exceptions.h"
#include "update/install/temp_name.h"
#include "update/install/zip_extraction.h"

namespace fs = std::filesystem;

namespace {

std::size_t CountEntries(const fs::path& directory) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

void CheckNothingOutside(const fs::path& box, const fs::path& target) {
  if (CountEntries(fuzzing::ScratchDir()) != 1 || CountEntries(box) != 1 || !fs::is_directory(target))
    fuzzing::Fail("something was written outside the target directory");
}

void CheckUnchanged(const fs::path& target, const fs::path& package, const std::string& bytes) {
  if (CountEntries(target) != 1 || !fs::is_regular_file(fs::symlink_status(package)) ||
      fuzzing::ReadBytes(package) != bytes)
    fuzzing::Fail("a failed extraction changed the target directory");
}

void CheckClean(const fs::path& target) {
  for (const auto& entry : fs::recursive_directory_iterator(target)) {
    const fs::file_status status = entry.symlink_status();
    if (!fs::is_regular_file(status) && !fs::is_directory(status))
      fuzzing::Fail("extraction made something other than a file or a directory");
    if (update::IsTempName(entry.path().filename().string()))
      fuzzing::Fail("extraction left a temporary file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::SkipDiskWaits();
  const fs::path box = fuzzing::ScratchDir() / "box";
  const fs::path target = box / "out";
  const fs::path package = target / "kelvor.zip";
  fs::remove_all(box);
  fs::create_directories(target);
  fuzzing::WriteBytes(package, data, size);
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  bool failed = false;
  try {
    update::zip::ExtractZipFile(package, target);
  } catch (const update::Exception&) {
    failed = true;
  }
  CheckNothingOutside(box, target);
  if (failed) {
    CheckUnchanged(target, package, bytes);
  } else {
    CheckClean(target);
  }
  return 0;
}
