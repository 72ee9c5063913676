// The settings reader: the private-profile syntax it follows and where it looks for sys.ini.
#include "update/run/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

struct SyntaxCase {
  const char* label;
  std::string text;
  std::string expected;
};

std::ostream& operator<<(std::ostream& out, const SyntaxCase& c) { return out << c.label; }

class ProfileSyntax : public testing::TestWithParam<SyntaxCase> {};

TEST_P(ProfileSyntax, ReadsBaseDownLoadUrl) {
  TempDir dir;
  const auto file = dir.path() / "sys.ini";
  WriteFile(file, GetParam().text);
  EXPECT_EQ(update::ReadProfileString(file, "system", "baseDownLoadUrl", "1"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileSyntax,
    testing::Values(
        SyntaxCase{"plain", "[system]\nbaseDownLoadUrl=https://h/p/\n", "https://h/p/"},
        SyntaxCase{"names without regard to case", "[SYSTEM]\nBASEDOWNLOADURL=x\n", "x"},
        SyntaxCase{"blanks trimmed", "  [ system ]  \n \t baseDownLoadUrl \t= \t x y \t\r\n", "x y"},
        SyntaxCase{"double quotes removed once", "[system]\nbaseDownLoadUrl=\"\"x\"\"\n", "\"x\""},
        SyntaxCase{"single quotes removed", "[system]\nbaseDownLoadUrl='x'\n", "x"},
        SyntaxCase{"unmatched quote kept", "[system]\nbaseDownLoadUrl=\"x\n", "\"x"},
        SyntaxCase{"comment line skipped", "[system]\n;baseDownLoadUrl=a\nbaseDownLoadUrl=b\n", "b"},
        SyntaxCase{"first key wins", "[system]\nbaseDownLoadUrl=a\nbaseDownLoadUrl=b\n", "a"},
        SyntaxCase{"empty value", "[system]\nbaseDownLoadUrl=\n", ""},
        SyntaxCase{"other section", "[other]\nbaseDownLoadUrl=a\n[system]\nkey=b\n", "1"},
        SyntaxCase{"section comes back",
                   "[system]\n[other]\nbaseDownLoadUrl=a\n[system]\nbaseDownLoadUrl=b\n", "b"},
        SyntaxCase{"no section", "baseDownLoadUrl=a\n", "1"},
        SyntaxCase{"line without equals", "[system]\nbaseDownLoadUrl\n", "1"},
        SyntaxCase{"byte order mark", "\xEF\xBB\xBF[system]\nbaseDownLoadUrl=a", "a"},
        SyntaxCase{"no decoding of the value", "[system]\nbaseDownLoadUrl=%41\\n \xE4\xB8\xAD\n",
                   "%41\\n \xE4\xB8\xAD"},
        SyntaxCase{"invalid UTF-8 passes through", "[system]\nbaseDownLoadUrl=\xFF\xC3(\x80\n",
                   "\xFF\xC3(\x80"}));

TEST(ProfileValueLength, KeepsUpTo2047CharactersAndCutsLonger) {
  TempDir dir;
  const auto file = dir.path() / "sys.ini";
  const std::string two_byte = "\xC3\xBC";  // one character, two bytes
  const struct {
    std::string value;
    std::string expected;
  } cases[] = {
      {std::string(2047, 'a'), std::string(2047, 'a')},
      {std::string(5000, 'a'), std::string(2047, 'a')},
      {std::string(2046, 'a') + two_byte + "b", std::string(2046, 'a') + two_byte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.size());
    WriteFile(file, "[system]\nbaseDownLoadUrl=" + c.value + "\n");
    EXPECT_EQ(update::ReadProfileString(file, "system", "baseDownLoadUrl", "1"), c.expected);
  }
}

TEST(ProfileMissing, GivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(update::ReadProfileString(dir.path() / "sys.ini", "system", "baseDownLoadUrl", "1"), "1");
  // A directory in the file's place reads as no file.
  std::filesystem::create_directory(dir.path() / "sys.ini");
  EXPECT_EQ(update::ReadProfileString(dir.path() / "sys.ini", "system", "baseDownLoadUrl", "1"), "1");
}

TEST(BaseDownLoadUrl, ComesFromBesideTheExecutableNotTheCurrentDirectory) {
  TempDir dir;
  WriteFile(dir.path() / "sys.ini", "[system]\nbaseDownLoadUrl=https://from-current-dir/\n");
  ScopedCurrentDir in(dir.path());
  // The test program's own directory holds no sys.ini.
  EXPECT_EQ(update::ReadBaseDownLoadUrl(), "1");
}

}  // namespace
