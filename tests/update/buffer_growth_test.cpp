// The download buffer's growth in an address space that refuses large rooms. A counting stand-in
// takes the place of the memory, so bodies of more than a gigabyte are received here without one
// byte of them being held.
#include "update/buffer_growth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "update/allocation_seam.h"
#include "update/memory_stream.h"

namespace update {
namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::size_t kBlock = 16 << 10;  // what WinHTTP hands over at a time

// What receiving a body in blocks cost: every growth moves the room's contents at the time.
struct Received {
  std::uint64_t moved = 0;
  std::size_t capacity = 0;
  int growths = 0;
  bool out_of_memory = false;
};

Received Receive(std::size_t body) {
  Received r;
  std::size_t size = 0;
  while (size < body) {
    const std::size_t needed = std::min(body, size + kBlock);
    if (needed > r.capacity &&
        !GrowRoom(r.capacity, needed, static_cast<std::size_t>(TMemoryStream::kMaxSize),
                  [&](std::size_t room) {
                    if (!AllocationAllowed(room)) return false;
                    r.moved += size;
                    r.capacity = room;
                    ++r.growths;
                    return true;
                  })) {
      r.out_of_memory = true;
      return r;
    }
    size = needed;
  }
  return r;
}

struct AddressSpace {
  const char* name;
  std::uint64_t largest_room;  // requests above it are refused
  std::uint64_t body;
  bool fits;
};

std::ostream& operator<<(std::ostream& out, const AddressSpace& c) { return out << c.name; }

class BufferGrowthTest : public ::testing::TestWithParam<AddressSpace> {};

TEST_P(BufferGrowthTest, MovesTheBodyAFewTimesAtMostWhateverRoomIsRefused) {
  const AddressSpace& c = GetParam();
  const ScopedAllocationLimit limit(static_cast<std::size_t>(c.largest_room));
  const Received r = Receive(static_cast<std::size_t>(c.body));
  RecordProperty("bytes_moved", std::to_string(r.moved));
  EXPECT_EQ(r.out_of_memory, !c.fits);
  EXPECT_LE(r.moved, 3 * c.body) << r.growths << " growths";
  if (c.fits) {
    EXPECT_GE(r.capacity, c.body);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BufferGrowthTest,
    ::testing::Values(
        AddressSpace{"NothingRefused", ~std::uint64_t{0}, 1536 * kMiB, true},
        // A 32-bit process on 64-bit Windows: the 2 GiB room after the first gigabyte is refused.
        AddressSpace{"TwoGigabytesRefused", 1536 * kMiB + kBlock, 1536 * kMiB, true},
        AddressSpace{"OneAndAHalfGigabytesRefused", 1300 * kMiB, 1200 * kMiB, true},
        // A 32-bit process on 32-bit Windows, once reserving the announced length failed.
        AddressSpace{"OneGigabyteRefused", 900 * kMiB, 800 * kMiB, true},
        // No room a step larger than the one held: the body is refused, not crawled towards.
        AddressSpace{"NoLargerRoomAtAll", 1100 * kMiB, 1536 * kMiB, false}),
    [](const ::testing::TestParamInfo<AddressSpace>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace update
