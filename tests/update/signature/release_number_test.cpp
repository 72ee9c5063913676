// The release number's one spelling, as the signature, the release record and kelvor-sign read it.
#include "update/signature/release_number.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Runs one parameterised test over a table that pairs each text with the number the parser must
// return, nullopt standing for a refusal. A further spelling needs only another row in the table.
struct NumberCase {
  const char* text;
  std::optional<std::uint64_t> number;
};

// GoogleTest prints a failing parameter through this operator; the quotes keep the empty text and
// leading or trailing blanks visible.
std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << '"' << c.text << '"'; }

class ReleaseNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ReleaseNumberTest, ReadsDecimalWithoutLeadingZerosUpToTheLargest64BitNumber) {
  EXPECT_EQ(update::ParseReleaseNumber(GetParam().text), GetParam().number);
}

// 18446744073709551615 is 2^64 - 1. One more would wrap to 0 in 64 bits and pass for the valid
// "0". 99999999999999999999 has 20 digits like the largest number, so counting digits cannot
// replace an overflow check.
INSTANTIATE_TEST_SUITE_P(Spellings, ReleaseNumberTest,
                         testing::Values(NumberCase{"0", 0}, NumberCase{"7", 7},
                                         NumberCase{"202612172356", 202612172356u},
                                         NumberCase{"18446744073709551615", UINT64_MAX},
                                         NumberCase{"18446744073709551616", std::nullopt},
                                         NumberCase{"99999999999999999999", std::nullopt},
                                         NumberCase{"123456789012345678901", std::nullopt},
                                         NumberCase{"", std::nullopt}, NumberCase{"00", std::nullopt},
                                         NumberCase{"07", std::nullopt}, NumberCase{"+7", std::nullopt},
                                         NumberCase{"-7", std::nullopt}, NumberCase{" 7", std::nullopt},
                                         NumberCase{"7 ", std::nullopt}, NumberCase{"7\n", std::nullopt},
                                         NumberCase{"7a", std::nullopt}, NumberCase{"0x7", std::nullopt},
                                         NumberCase{"1e3", std::nullopt}));

}  // namespace
