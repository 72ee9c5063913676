// whole_inflater.h over libdeflate, which inflates a whole buffer about twice as fast as zlib's
// streaming inflater and computes CRC-32 with the processor's carry-less multiply.
#include <libdeflate.h>

#include "update/zip/whole_inflater.h"

namespace update::zip {

struct WholeInflater::Native {
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
  ~Native() { libdeflate_free_decompressor(decompressor); }
};

// Larger entries stream through zlib: each decoding thread holds one such output at a time.
std::size_t WholeInflater::Largest() { return std::size_t{8} << 20; }

WholeInflater::WholeInflater() : native_(std::make_unique<Native>()) {}

WholeInflater::~WholeInflater() = default;

bool WholeInflater::Inflate(std::span<const unsigned char> input, std::span<unsigned char> output) {
  if (native_->decompressor == nullptr) return false;
  std::size_t produced = 0;
  return libdeflate_deflate_decompress(native_->decompressor, input.data(), input.size(), output.data(),
                                       output.size(), &produced) == LIBDEFLATE_SUCCESS &&
         produced == output.size();
}

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t count) {
  return libdeflate_crc32(crc, data, count);
}

}  // namespace update::zip
