// The download buffer's mapping: a large buffer has one of its own, which the allocator grows or
// moves whole. Advice on part of it would split it, and every later growth would then copy the
// buffer beside itself, old and new alive at once: in a short address space (a 32-bit process) a
// body that fits once would be refused for want of room twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "update/memory_stream.h"

namespace update {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;  // the sanitizer's allocator maps memory its own way
#else
constexpr bool kOwnAllocator = false;
#endif

// How many of the process's mappings the byte range [begin, end) touches.
int MappingsHolding(std::uintptr_t begin, std::uintptr_t end) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  for (std::string line; std::getline(maps, line);) {
    std::istringstream range(line);
    std::uintptr_t from = 0, to = 0;
    char dash = 0;
    range >> std::hex >> from >> dash >> to;
    if (from < end && begin < to) ++count;
  }
  return count;
}

TEST(MemoryStreamMapping, AGrownBufferStaysOneMapping) {
  if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator places large blocks its own way";
  const std::vector<char> block(std::size_t{1} << 20, 'x');
  TMemoryStream stream;
  for (int i = 0; i < 40; ++i) {
    stream.Write(block.data(), block.size());
    const auto begin = reinterpret_cast<std::uintptr_t>(stream.Memory());
    ASSERT_EQ(MappingsHolding(begin, begin + stream.Capacity()), 1) << "after " << i + 1 << " MiB";
  }
}

}  // namespace
}  // namespace update
