// The TLS versions the Windows transport asks for, against systems that take or refuse the newer
// flags: TLS 1.2 and 1.3, or 1.2 alone, never an older protocol; a system that knows neither keeps
// its own defaults.
#include "update/http/secure_protocols_win32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace update {
namespace {

struct TlsCase {
  const char* name;
  std::uint32_t known;  // the flags the system takes
  std::optional<std::uint32_t> taken;
};

void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }

class SecureProtocolsTest : public ::testing::TestWithParam<TlsCase> {};

TEST_P(SecureProtocolsTest, AsksForTheNewestTheSystemTakesAndNothingOlder) {
  const TlsCase& c = GetParam();
  std::vector<std::uint32_t> offered;
  const auto taken = AskForNewerTls([&](std::uint32_t protocols) {
    offered.push_back(protocols);
    return (protocols & ~c.known) == 0;
  });
  EXPECT_EQ(taken, c.taken);
  ASSERT_FALSE(offered.empty());
  for (std::uint32_t protocols : offered) {
    EXPECT_EQ(protocols & (kSsl3 | kTls10 | kTls11), 0u) << "no older protocol asked for";
    EXPECT_TRUE(protocols & kTls12);
  }
}

constexpr std::uint32_t kUpTo12 = kSsl3 | kTls10 | kTls11 | kTls12;

INSTANTIATE_TEST_SUITE_P(
    Systems, SecureProtocolsTest,
    ::testing::Values(TlsCase{"TakesTls13", kUpTo12 | kTls13, kTls12 | kTls13},
                      TlsCase{"Windows7WithTls12", kUpTo12, kTls12},
                      // XP, and Windows 7 without its TLS 1.2 update: the defaults stay, and nothing fails.
                      TlsCase{"KnowsNeither", kSsl3 | kTls10 | kTls11, std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace update
