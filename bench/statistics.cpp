// See statistics.h.
#include "bench/statistics.h"

#include <algorithm>
#include <cstdio>

namespace bench {

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Row(const Series& series, const char* unit, int precision) {
  char cell[64];
  std::snprintf(cell, sizeof cell, "  %-34s", series.name.c_str());
  std::string row = cell;
  for (const double value : series.values) {
    std::snprintf(cell, sizeof cell, " %8.*f", precision, value);
    row += cell;
  }
  std::snprintf(cell, sizeof cell, "   median %8.*f %s", precision, series.Median(), unit);
  return row + cell;
}

}  // namespace bench
