// Base64 for keys and signatures: RFC 4648 test vectors and the spellings that are refused.
#include "update/signature/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks both directions of the codec against fixed pairs, then the decoder alone against texts it
// must answer with nullopt. Bytes turns a literal into the byte vector that the encoder takes and
// the decoded result is compared with.
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64Test, RoundTripsTheRfcVectors) {
  const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                         {"f", "Zg=="},
                                                         {"fo", "Zm8="},
                                                         {"foo", "Zm9v"},
                                                         {"foob", "Zm9vYg=="},
                                                         {"fooba", "Zm9vYmE="},
                                                         {"foobar", "Zm9vYmFy"}};
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(update::Base64Encode(Bytes(plain)), encoded);
    EXPECT_EQ(update::Base64Decode(encoded), Bytes(plain));
  }
  const std::vector<std::uint8_t> all = [] {
    std::vector<std::uint8_t> bytes;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the
    // loop.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
    return bytes;
  }();
  EXPECT_EQ(update::Base64Decode(update::Base64Encode(all)), all);
}

TEST(Base64Test, RefusesAllButTheCanonicalSpelling) {
  // Zh== would give the same byte as Zg==: h is 33 (100001), and its low four bits fall outside
  // the byte. Zm9= likewise leaves a stray bit set.
  for (const char* text : {"Zm9", "Zm9vY", "Zg", "Zg=", "Zg===", "Zh==", "Zm9=", "Zm 9v", " Zm9v", "Zm9v\n",
                           "Zm9v====", "=Zm9", "Z=9v", "Zm9*", "Zm-_"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(update::Base64Decode(text), std::nullopt);
  }
}

}  // namespace
