// See package_fixture.h.
#include "tests/support/package_fixture.h"

#include <fstream>

#include "update/exceptions.h"
#include "update/install/installation.h"

namespace testing_support {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const auto name = entry.path().lexically_relative(dir).generic_string();
    // Links are tested first because is_directory follows them: a link to a directory would
    // otherwise be recorded as "<dir>" and its target lost.
    if (entry.is_symlink()) {
      entries[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "<dir>";
    } else {
      entries[name] = ReadFile(entry.path());
    }
  }
  return entries;
}

// Members are initialised in declaration order: dir_, work_, then in_, whose comma expression
// creates the directory before handing over its path. They are destroyed in reverse, so in_ goes
// before the temporary directory does.
PackageFixture::PackageFixture()
    : work_(dir_.path() / "work"), in_((std::filesystem::create_directory(work_), work_)) {}

std::string PackageFixture::Install(const std::string& bytes) {
  update::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  try {
    update::InstallPackage(stream, std::nullopt, [this] { ++terminate_calls_; });
  } catch (const update::Exception& e) {
    return e.Message();
  }
  return "";
}

}  // namespace testing_support
