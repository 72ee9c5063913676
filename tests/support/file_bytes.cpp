// See file_bytes.h.
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testing_support {

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  // Stream-buffer iterators take every byte, whitespace included, up to the end of the file; an
  // empty file gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  // Truncation leaves no tail of a longer old file, and binary mode keeps newline bytes as given.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteFileText(const std::filesystem::path& file, std::string_view text) {
  // The braces build a temporary vector from the characters; no terminating NUL is added.
  WriteFileBytes(file, {text.begin(), text.end()});
}

}  // namespace testing_support
