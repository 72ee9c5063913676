// The progress table every front-end's window test runs: what the probe announced, the download's
// events, and what the percentage label shows after each, with whether the bar is busy.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ProgressCase {
  const char* name;
  std::int64_t probe_length;
  std::vector<std::pair<std::int64_t, std::int64_t>> events;  // (announced length, count)
  std::vector<std::string> labels;                            // Label3 after each event
  bool busy;
};

inline void PrintTo(const ProgressCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<ProgressCase> ProgressCases() {
  return {
      // Whole percentages in 64-bit integers: 53 and 59 of 100 show as they are.
      {"KnownLength",
       100,
       {{100, 0}, {100, 29}, {100, 53}, {100, 59}, {100, 100}, {100, 130}},
       {"0%", "29%", "53%", "59%", "100%", "100%"},
       false},
      {"OneOfThree", 3, {{3, 0}, {3, 1}, {3, 3}}, {"0%", "33%", "100%"}, false},
      {"NearTheTopOfTheRange",
       2147483647,
       {{2147483647, 0}, {2147483647, 2147483646}, {2147483647, 2147483647}},
       {"0%", "99%", "100%"},
       false},
      // The probe gave no length: the download's own length sets the range.
      {"LengthFromTheDownload", 0, {{1000, 0}, {1000, 530}, {1000, 1000}}, {"0%", "53%", "100%"}, false},
      // No length anywhere: a busy bar and the amount received.
      {"NoLength", 0, {{-1, 0}, {-1, 3400000}, {-1, 5120000}}, {"0 B", "3.4 MB", "5.1 MB"}, true},
  };
}

// Amounts whose texts are the widest of their form, up to the largest download (2 GiB less a
// byte): the percentage label shows each one without a length, and must still end inside the panel.
struct AmountCase {
  const char* name;
  std::int64_t bytes;
};

inline void PrintTo(const AmountCase& c, std::ostream* out) { *out << c.name; }

inline std::vector<AmountCase> WidestAmounts() {
  return {{"Bytes", 999},
          {"TenthsOfKilobytes", 9999},
          {"Kilobytes", 999999},
          {"TenthsOfMegabytes", 9999999},
          {"FourteenMegabytes", 14000000},
          {"Megabytes", 999999999},
          {"Gigabytes", 2147483647}};
}

inline std::string AmountCaseName(const ::testing::TestParamInfo<AmountCase>& row) { return row.param.name; }

inline std::string ProgressCaseName(const ::testing::TestParamInfo<ProgressCase>& row) {
  return row.param.name;
}

}  // namespace testing_support
