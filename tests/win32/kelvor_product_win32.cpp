// A stand-in product for the end-to-end tests: records in its current directory that it ran.
#include <fstream>

int main() {
  std::ofstream("product_ran.txt") << "ran";
  return 0;
}
