// See allocation_seam.h. Without a limit the seam costs one atomic load per request.
#include "update/allocation_seam.h"

#include <atomic>
#include <limits>

namespace update {
namespace {

std::atomic<std::size_t>& Limit() {
  static std::atomic<std::size_t> limit{std::numeric_limits<std::size_t>::max()};
  return limit;
}

}  // namespace

ScopedAllocationLimit::ScopedAllocationLimit(std::size_t most) { Limit().store(most); }

ScopedAllocationLimit::~ScopedAllocationLimit() { Limit().store(std::numeric_limits<std::size_t>::max()); }

bool AllocationAllowed(std::size_t bytes) noexcept {
  return bytes <= Limit().load(std::memory_order_relaxed);
}

}  // namespace update
