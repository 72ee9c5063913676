// UTF-8: writing code points, reading them back without losing a byte, well-formedness (RFC 3629)
// and counting characters.
#include "update/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace update::text {
namespace {

struct EncodeCase {
  char32_t code_point;
  std::string bytes;
};

TEST(Utf8, AppendsTheShortestForm) {
  const EncodeCase cases[] = {{U'A', "A"},
                              {0x7F, "\x7F"},
                              {0x80, "\xC2\x80"},
                              {0xE4, "\xC3\xA4"},
                              {0x7FF, "\xDF\xBF"},
                              {0x800, "\xE0\xA0\x80"},
                              {0x6B63, "\xE6\xAD\xA3"},
                              {0xFFFF, "\xEF\xBF\xBF"},
                              {0x10000, "\xF0\x90\x80\x80"},
                              {0x10FFFF, "\xF4\x8F\xBF\xBF"}};
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code_point));
    std::string out = "x";
    AppendUtf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes);
    EXPECT_TRUE(IsWellFormedUtf8(c.bytes));
    EXPECT_EQ(DecodeUtf8(c.bytes), std::u32string(1, c.code_point));
  }
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  bool well_formed;
  std::u32string decoded;
  std::size_t characters;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c) { return out << c.name; }

class Utf8Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8Decoding, KeepsEveryByteForTheWayBack) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.well_formed);
  EXPECT_EQ(DecodeUtf8(c.bytes), c.decoded);
  EXPECT_EQ(EncodeUtf8(DecodeUtf8(c.bytes)), c.bytes);
  EXPECT_EQ(CountUtf8Characters(c.bytes), c.characters);
}

// A byte that begins no well-formed sequence decodes to U+DC00 plus its value.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Decoding,
    testing::Values(DecodeCase{"ascii", "kelvor", true, U"kelvor", 6},
                    DecodeCase{"chinese", "\xE6\xAD\xA3\xE5\x9C\xA8", true, U"\u6B63\u5728", 2},
                    DecodeCase{"emoji", "\xF0\x9F\x98\x80", true, U"\U0001F600", 1},
                    DecodeCase{"latin1_byte", "a\xE4z", false, U"a\xDCE4z", 3},
                    DecodeCase{"overlong_nul", "\xC0\x80", false, U"\xDCC0\xDC80", 1},
                    DecodeCase{"overlong_three", "\xE0\x80\xAF", false, U"\xDCE0\xDC80\xDCAF", 1},
                    DecodeCase{"surrogate", "\xED\xA0\x80", false, U"\xDCED\xDCA0\xDC80", 1},
                    DecodeCase{"above_10ffff", "\xF4\x90\x80\x80", false, U"\xDCF4\xDC90\xDC80\xDC80", 1},
                    DecodeCase{"cut_short", "\xE6\xAD", false, U"\xDCE6\xDCAD", 1},
                    DecodeCase{"stray_continuation", "\x80x", false, U"\xDC80x", 1}),
    [](const testing::TestParamInfo<DecodeCase>& row) { return std::string(row.param.name); });

TEST(Utf8, PrefixNeverEndsInsideASequence) {
  const std::string text =
      "a\xE6\xAD\xA3"
      "b\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf8Prefix(text, 0), "");
  EXPECT_EQ(Utf8Prefix(text, 1), "a");
  EXPECT_EQ(Utf8Prefix(text, 2), "a\xE6\xAD\xA3");
  EXPECT_EQ(Utf8Prefix(text, 3),
            "a\xE6\xAD\xA3"
            "b");
  EXPECT_EQ(Utf8Prefix(text, 4), text);
  EXPECT_EQ(Utf8Prefix(text, 99), text);
}

}  // namespace
}  // namespace update::text
