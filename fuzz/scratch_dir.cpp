// See scratch_dir.h.
#include "fuzz/scratch_dir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzzing {
namespace {

class Scratch {
 public:
  Scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvor-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern must be a writable string and holds the real
    // name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create the scratch directory");
    // Canonical, so paths compared later never differ by a symbolic link in $TMPDIR.
    path_ = std::filesystem::canonical(pattern);
  }
  ~Scratch() {
    // The error code overload keeps a failed removal from throwing out of a destructor, which
    // would end the process.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& ScratchDir() {
  static const Scratch scratch;
  return scratch.path();
}

const std::filesystem::path& InstallDirectory() {
  static const std::filesystem::path root = [] {
    // The relative form is computed once, from the current directory at the first call, so a later
    // change of directory would make it point elsewhere. From /work, /tmp/x/install becomes
    // ../tmp/x/install.
    const auto install = ScratchDir() / "install";
    std::filesystem::create_directory(install);
    return install.lexically_relative(std::filesystem::current_path());
  }();
  return root;
}

void WriteBytes(const std::filesystem::path& file, const unsigned char* data, std::size_t size) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing first flushes the buffer, so the check below also sees errors that show only then.
  out.close();
  if (!out) Fail("cannot write the input file");
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  // abort runs no static destructors, so the scratch directory stays behind after a failure.
  std::abort();
}

}  // namespace fuzzing
