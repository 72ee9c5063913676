// whole_inflater.h for the Windows build: Debian has no libdeflate for mingw-w64, so every entry
// streams through zlib, whose CRC-32 checks it.
#include <zlib.h>

#include <algorithm>

#include "update/zip/whole_inflater.h"

namespace update::zip {

struct WholeInflater::Native {};

std::size_t WholeInflater::Largest() { return 0; }

WholeInflater::WholeInflater() = default;

WholeInflater::~WholeInflater() = default;

bool WholeInflater::Inflate(std::span<const unsigned char>, std::span<unsigned char>) { return false; }

std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t count) {
  // zlib takes at most a uInt per call.
  constexpr std::size_t kLargestStep = 1u << 30;
  while (count > 0) {
    const std::size_t step = std::min(count, kLargestStep);
    crc = static_cast<std::uint32_t>(::crc32(crc, data, static_cast<uInt>(step)));
    data += step;
    count -= step;
  }
  return crc;
}

}  // namespace update::zip
