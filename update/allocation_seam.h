// The one place where tests reach the program's large requests for memory (the download buffer's
// room, the transports' read blocks, the inflater's output): a test can refuse every request above
// a size, as a 32-bit process whose address space has no such gap left would.
#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace update {

// Requests above most bytes are refused while it lives; every request passes again afterwards.
class ScopedAllocationLimit {
 public:
  explicit ScopedAllocationLimit(std::size_t most);
  ~ScopedAllocationLimit();
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;
};

// Whether a request of bytes may go to the system.
bool AllocationAllowed(std::size_t bytes) noexcept;

// count elements left unfilled, as std::make_unique_for_overwrite; a request the seam refuses
// throws std::bad_alloc, as the system's refusal would.
template <typename T>
std::unique_ptr<T[]> NewBlock(std::size_t count) {
  if (!AllocationAllowed(count * sizeof(T))) throw std::bad_alloc();
  return std::make_unique_for_overwrite<T[]>(count);
}

}  // namespace update
