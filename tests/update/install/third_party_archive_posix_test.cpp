// Packages made by real archivers: Info-ZIP zip (recursive, and streamed through a pipe so every
// entry carries a data descriptor) and Python's zipfile, which flags only non-ASCII names as UTF-8.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/package_fixture.h"
#include "update/install/installation.h"

namespace {

using testing_support::ReadFile;
using testing_support::Snapshot;
using testing_support::WriteFile;

// Packs a small source tree with a real archiver, installs the archive's bytes and compares the
// work directory with the tree. The constructor builds the tree, Run then writes archive(), and
// only after that can a test read it, pass it to Install and call ExpectSameAsSource. The archive
// lies beside the tree, not in it, so a recursive zip does not pack its own output.
class ThirdPartyArchive : public testing_support::PackageFixture {
 protected:
  ThirdPartyArchive() {
    std::filesystem::create_directories(source() / "bin");
    // Stays empty, so no file's path can bring it into being: only its own directory entry can.
    std::filesystem::create_directories(source() / "data");
    std::filesystem::create_directories(source() / "docs" / "manual");
    WriteFile(source() / "top.txt", "top\n");
    std::string text;
    // Comes to 208,890 bytes: six fixed characters in each of 20,000 lines, plus 88,890 digits.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\n";
    WriteFile(source() / "docs" / "manual" / "long.txt", text);
    WriteFile(source() / "bin" / "kelvor.exe", "#!/bin/sh\n");
    std::filesystem::permissions(source() / "bin" / "kelvor.exe", std::filesystem::perms(0755));
  }

  std::filesystem::path source() const { return archives_.path() / "src"; }
  std::filesystem::path archive() const { return archives_.path() / "package.zip"; }

  // The shell changes into the source tree first, so relative arguments become entry names such as
  // "bin/kelvor.exe".
  void Run(const std::string& command) const {
    const std::string line = "cd '" + source().string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
  }

  // Checks the mode whatever the names, so every archive must hold bin/kelvor.exe.
  void ExpectSameAsSource(const std::vector<std::string>& names) const {
    for (const auto& name : names) {
      SCOPED_TRACE(name);
      EXPECT_EQ(ReadFile(work() / name), ReadFile(source() / name));
    }
    struct stat info {};
    ASSERT_EQ(::stat((work() / "bin" / "kelvor.exe").c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "the product must stay executable";
  }

 private:
  testing_support::TempDir archives_;
};

TEST_F(ThirdPartyArchive, InfoZipRecursive) {
  Run("zip -q -r '" + archive().string() + "' .");
  ASSERT_EQ(Install(ReadFile(archive())), "");
  ExpectSameAsSource({"top.txt", "docs/manual/long.txt", "bin/kelvor.exe"});
  EXPECT_TRUE(std::filesystem::is_directory(work() / "data"));
  EXPECT_FALSE(std::filesystem::exists(work() / update::kPackageFileName));
}

TEST_F(ThirdPartyArchive, InfoZipStreamedWithDataDescriptors) {
  // Written to a pipe, zip cannot seek back and puts sizes and CRC after each entry's data.
  Run("zip -q -fz- - top.txt docs/manual/long.txt bin/kelvor.exe | cat > '" + archive().string() + "'");
  const std::string bytes = ReadFile(archive());
  ASSERT_GT(bytes.size(), 8u);
  // In a local header the flags follow the 4-byte signature and 2-byte version, so byte 6 is their
  // low byte; bit 3 announces the descriptor.
  ASSERT_TRUE(bytes[6] & 0x08) << "expected a data descriptor";
  ASSERT_EQ(Install(bytes), "");
  ExpectSameAsSource({"top.txt", "docs/manual/long.txt", "bin/kelvor.exe"});
}

TEST_F(ThirdPartyArchive, PythonZipfileFlagsOnlyNonAsciiNames) {
  WriteFile(source() / "\xE4\xB8\xAD\xE6\x96\x87.txt", "chinese\n");
  Run(std::string(PYTHON3_EXECUTABLE) +
      " -c \"import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
      "for name in sys.argv[2:]: z.write(name)\n"
      "z.close()\" '" +
      archive().string() + "' top.txt \xE4\xB8\xAD\xE6\x96\x87.txt bin/kelvor.exe");
  ASSERT_EQ(Install(ReadFile(archive())), "");
  ExpectSameAsSource({"top.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt", "bin/kelvor.exe"});
}

}  // namespace
