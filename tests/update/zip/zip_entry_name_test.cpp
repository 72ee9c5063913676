// Entry name decoding: UTF-8 when the entry's own flag says so, code page 437 otherwise.
#include "update/zip/zip_entry_name.h"

#include <gtest/gtest.h>

#include "update/exceptions.h"

namespace {

using update::zip::DecodeEntryName;
using update::zip::kUtf8NameFlag;

TEST(DecodeEntryName, DecodesByTheEntrysOwnFlag) {
  const struct {
    std::string bytes;
    std::uint16_t flags;
    std::string expected;
  } cases[] = {
      {"plain/ascii.txt", 0, "plain/ascii.txt"},
      {"\xC3\xBC", kUtf8NameFlag, "\xC3\xBC"},          // ü
      {"\xC3\xBC", 0, "\xE2\x94\x9C\xE2\x95\x9D"},      // U+251C U+255D
      {"\x81\xE1\xFF", 0, "\xC3\xBC\xC3\x9F\xC2\xA0"},  // ü ß NBSP
      {"\xE4\xB8\xAD\xE6\x96\x87.txt", kUtf8NameFlag | 1, "\xE4\xB8\xAD\xE6\x96\x87.txt"},
      {"\xF0\x9F\x98\x80", kUtf8NameFlag, "\xF0\x9F\x98\x80"},  // outside the BMP
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(DecodeEntryName(c.bytes, c.flags), c.expected);
  }
}

TEST(DecodeEntryName, RejectsMalformedUtf8InAFlaggedName) {
  const std::string malformed[] = {
      "\xFF",
      "\xC3",
      "\xC0\xAF" /* overlong "/" */,
      "\xED\xA0\x80" /* surrogate */,
      "\xF4\x90\x80\x80" /* above U+10FFFF */,
      "a\x80",
  };
  for (const auto& bytes : malformed) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    try {
      DecodeEntryName(bytes, kUtf8NameFlag);
      ADD_FAILURE() << "accepted";
    } catch (const update::EEncodingError& e) {
      EXPECT_EQ(e.Message(),
                "No mapping for the Unicode character exists in the target multi-byte code page");
    }
  }
}

}  // namespace
