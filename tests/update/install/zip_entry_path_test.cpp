// Entry names: characters no file name may hold, and confinement to the target directory.
#include "update/install/zip_entry_path.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "update/exceptions.h"
#include "update/platform/file_io.h"

namespace {

using update::zip::ConfineEntryPath;

struct PathCase {
  const char* name;
  const char* expected;  // the relative path, with "/" at the end for a directory; or the message
};

std::ostream& operator<<(std::ostream& out, const PathCase& c) {
  return out << testing::PrintToString(c.name);
}

class EntryPathTest : public testing::TestWithParam<PathCase> {};

TEST_P(EntryPathTest, ConfinesOrRejects) {
  std::string outcome;
  try {
    const auto path = ConfineEntryPath(GetParam().name);
    outcome = path.relative.generic_string() + (path.is_directory ? "/" : "");
  } catch (const update::Exception& e) {
    outcome = e.Message();
  }
  EXPECT_EQ(outcome, GetParam().expected);
}

constexpr char kInvalid[] = "Invalid characters in path";
constexpr char kFormat[] = "The path format is not supported";

INSTANTIATE_TEST_SUITE_P(
    Table, EntryPathTest,
    testing::Values(
        PathCase{"a.txt", "a.txt"}, PathCase{"bin/tool.dll", "bin/tool.dll"},
        PathCase{"bin\\tool.dll", "bin/tool.dll"}, PathCase{"data/", "data/"}, PathCase{"data\\", "data/"},
        PathCase{"sub/../x.txt", "x.txt"}, PathCase{"./a//b", "a/b"}, PathCase{"a/b/../../c", "c"},
        PathCase{"sub/../", "./"}, PathCase{"", "."}, PathCase{"../x.txt", kFormat},
        PathCase{"a/../../x", kFormat}, PathCase{"..\\x", kFormat}, PathCase{"/x.txt", kFormat},
        PathCase{"\\x.txt", kFormat}, PathCase{"\\\\server\\share\\x", kFormat},
        PathCase{"C:/x.txt", kFormat}, PathCase{"a:b.txt", kFormat}, PathCase{"a|b", kInvalid},
        PathCase{"a\tb", kInvalid}, PathCase{"a\x1F", kInvalid}, PathCase{"\"a\"", kInvalid},
        PathCase{"<a>", kInvalid},
        // Characters come before the format: a drive letter with a bar is invalid.
        PathCase{"C:/a|b", kInvalid},
        // Names Windows rewrites (a trailing dot or space) or opens as devices, at any
        // level and with any extension or case, even a level ".." later leaves.
        PathCase{"...", kFormat}, PathCase{"a.", kFormat}, PathCase{"a ", kFormat},
        PathCase{"dir./x", kFormat}, PathCase{"dir /x", kFormat}, PathCase{"CON", kFormat},
        PathCase{"con.txt", kFormat}, PathCase{"Aux.tar.gz", kFormat}, PathCase{"lib/nul", kFormat},
        PathCase{"PRN/x", kFormat}, PathCase{"com1", kFormat}, PathCase{"COM9.log", kFormat},
        PathCase{"lpt1", kFormat}, PathCase{"LpT9.x", kFormat}, PathCase{"con/../x", kFormat},
        PathCase{"COM0", "COM0"}, PathCase{"com10", "com10"}, PathCase{"LPT", "LPT"},
        PathCase{"console.txt", "console.txt"}, PathCase{"nul_device", "nul_device"},
        PathCase{".hidden", ".hidden"}, PathCase{" lead", " lead"}, PathCase{"a.b", "a.b"},
        // Devices as Windows reads them: spaces before the extension dropped, the
        // console's own names, COM and LPT with superscript digits.
        PathCase{"con .txt", kFormat}, PathCase{"NUL  .tar.gz", kFormat}, PathCase{"lib/com1 .dll", kFormat},
        PathCase{"CONIN$", kFormat}, PathCase{"conout$.log", kFormat}, PathCase{"CONOUT$ .x/y", kFormat},
        PathCase{"COM\xC2\xB9", kFormat}, PathCase{"com\xC2\xB2.txt", kFormat},
        PathCase{"LPT\xC2\xB3", kFormat}, PathCase{"lpt\xC2\xB9 .a", kFormat},
        PathCase{"COM\xE2\x81\xB4", "COM\xE2\x81\xB4"}, PathCase{"conin", "conin"},
        PathCase{"conout$x", "conout$x"}, PathCase{"con_x .txt", "con_x .txt"}, PathCase{" con", " con"},
        // The names the commit gives its own files, in any case and at any level.
        PathCase{".kelvor-commit.journal", kFormat}, PathCase{"lib/.KELVOR-COMMIT.JOURNAL", kFormat},
        PathCase{".kelvor-commit.journal.set-aside-abcd1234", kFormat},
        PathCase{".kelvor-update.lock", kFormat}, PathCase{".Kelvor-Update.Lock/x", kFormat},
        PathCase{".kelvor-release", kFormat}, PathCase{"lib/.KELVOR-RELEASE", kFormat},
        PathCase{".kelvor-unpack-abcd1234.tmp", kFormat},
        PathCase{"lib/.KELVOR-UNPACK-ABCD1234.TMP", kFormat}, PathCase{".kelvor-unpack-x.tmp/a", kFormat},
        PathCase{".kelvor-unpack-abcd1234.tmp.txt", ".kelvor-unpack-abcd1234.tmp.txt"},
        PathCase{"kelvor-commit.journal", "kelvor-commit.journal"},
        PathCase{".kelvor-update.lock2", ".kelvor-update.lock2"},
        PathCase{".kelvor-release.txt", ".kelvor-release.txt"}));

TEST(CheckDirectoryLength, RejectsFullPathsOf248CharactersOrMore) {
  testing_support::TempDir dir;
  testing_support::ScopedCurrentDir in(dir.path());
  const std::size_t base = dir.path().string().size() + 1;  // the current directory and a "/"
  const std::string multibyte = "\xE4\xB8\xAD";             // counts as one character
  const struct {
    std::string relative;
    bool too_long;
  } cases[] = {
      {std::string(247 - base, 'a'), false},
      {std::string(248 - base, 'a'), true},
      {std::string(246 - base, 'a') + multibyte, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.relative.size());
    if (c.too_long) {
      EXPECT_THROW(update::zip::CheckDirectoryLength(update::Utf8Path(c.relative)),
                   update::EPathTooLongException);
    } else {
      EXPECT_NO_THROW(update::zip::CheckDirectoryLength(update::Utf8Path(c.relative)));
    }
  }
}

}  // namespace
