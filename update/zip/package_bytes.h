// The package as the ZIP reader sees it: its bytes in memory, read by offset. The installation
// hands over the download buffer itself, so no entry is read back from the saved file.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace update::zip {

class PackageBytes {
 public:
  explicit PackageBytes(std::span<const unsigned char> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const { return bytes_.size(); }

  // The bytes from offset to the end of the package; none from past its end.
  std::span<const unsigned char> From(std::uint64_t offset) const {
    if (offset >= bytes_.size()) return {};
    return bytes_.subspan(static_cast<std::size_t>(offset));
  }

  // Copies up to count bytes at offset; fewer only at the end of the package.
  std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t count) const {
    const auto rest = From(offset);
    const std::size_t got = std::min(count, rest.size());
    if (got > 0) std::memcpy(data, rest.data(), got);
    return got;
  }

 private:
  std::span<const unsigned char> bytes_;
};

}  // namespace update::zip
