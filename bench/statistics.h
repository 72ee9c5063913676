// Medians and the table rows every benchmark prints.
#pragma once

#include <string>
#include <vector>

namespace bench {

double Median(std::vector<double> values);

// One measured thing: its name and one value per round.
struct Series {
  std::string name;
  std::vector<double> values;
  double Median() const { return bench::Median(values); }
};

// "name  v1 v2 v3  median m" with the given unit and precision.
std::string Row(const Series& series, const char* unit, int precision);

}  // namespace bench
