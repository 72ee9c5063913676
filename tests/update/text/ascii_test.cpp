// The ASCII helpers: the same answers for every byte whatever the C library's locale, since
// protocol text must not change its reading when the front-end adopts the user's locale.
#include "update/text/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/support/environment_locale.h"

namespace update::text {
namespace {

const bool kLocale = testing_support::AdoptEnvironmentLocale();

TEST(Ascii, CharacterClassesCoverAsciiOnly) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    SCOPED_TRACE(byte);
    const bool lower = byte >= 'a' && byte <= 'z';
    const bool upper = byte >= 'A' && byte <= 'Z';
    const bool digit = byte >= '0' && byte <= '9';
    EXPECT_EQ(IsDigit(c), digit);
    EXPECT_EQ(IsAlpha(c), lower || upper);
    EXPECT_EQ(IsAlnum(c), lower || upper || digit);
    EXPECT_EQ(IsHexDigit(c), digit || (byte >= 'a' && byte <= 'f') || (byte >= 'A' && byte <= 'F'));
    EXPECT_EQ(ToLower(c), upper ? static_cast<char>(byte + 32) : c);
  }
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  EXPECT_EQ(HexDigitValue('g'), -1);
}

struct TextCase {
  const char* name;
  std::string a;
  std::string b;
  bool equal_ignoring_case;
  std::string a_lower;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

class AsciiText : public testing::TestWithParam<TextCase> {};

TEST_P(AsciiText, FoldsAToZOnly) {
  const TextCase& c = GetParam();
  EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal_ignoring_case);
  EXPECT_EQ(EqualsIgnoringCase(c.b, c.a), c.equal_ignoring_case);
  EXPECT_EQ(ToLower(c.a), c.a_lower);
}

// Under Turkish 8-bit tables "I" lowers to the dotless i (0xFD), and under Latin-1 0xC4 ("Ä")
// to 0xE4; neither may happen here.
INSTANTIATE_TEST_SUITE_P(
    Cases, AsciiText,
    testing::Values(TextCase{"same", "Set-Cookie", "Set-Cookie", true, "set-cookie"},
                    TextCase{"case_differs", "CONTENT-length", "Content-Length", true, "content-length"},
                    TextCase{"capital_i", "WWW.EXAMPLE.COM", "www.example.com", true, "www.example.com"},
                    TextCase{"latin1_upper_stays", "\xC4", "\xE4", false, "\xC4"},
                    TextCase{"utf8_upper_stays", "\xC3\x84", "\xC3\xA4", false, "\xC3\x84"},
                    TextCase{"longer", "Basic", "Basics", false, "basic"},
                    TextCase{"empty", "", "", true, ""},
                    TextCase{"near_letters", "@[`{", "`{@[", false, "@[`{"}),
    [](const testing::TestParamInfo<TextCase>& row) { return std::string(row.param.name); });

TEST(Ascii, TrimsTheGivenCharactersAtBothEnds) {
  EXPECT_EQ(Trim(" \t a b \t "), "a b");
  EXPECT_EQ(Trim("\r\n a \r\n"), "\r\n a \r\n");
  EXPECT_EQ(Trim("\r\n a \r\n", " \r\n"), "a");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is no blank
}

}  // namespace
}  // namespace update::text
