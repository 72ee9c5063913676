// Inflating an entry whole in one call, where the build has a library that does that faster than
// zlib's streaming inflater (libdeflate on Linux), and the CRC-32 the entries are checked with.
// Each build has its own file: whole_inflater_libdeflate.cpp, whole_inflater_win32.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace update::zip {

class WholeInflater {
 public:
  // The largest entry worth inflating whole: its output is held in memory in one piece. 0 where
  // the build has no such inflater.
  static std::size_t Largest();

  WholeInflater();
  ~WholeInflater();
  WholeInflater(const WholeInflater&) = delete;
  WholeInflater& operator=(const WholeInflater&) = delete;

  // Whether the raw deflate data at the start of input inflates to exactly output.size() bytes,
  // now in output. Anything else (less, more, bad data, no memory) is false with output undefined:
  // the streaming inflater then tells what is wrong.
  bool Inflate(std::span<const unsigned char> input, std::span<unsigned char> output);

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

// The CRC-32 of ZIP (ISO 3309) over count more bytes, continuing from crc (0 to begin).
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t count);

}  // namespace update::zip
