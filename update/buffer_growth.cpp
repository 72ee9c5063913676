// See buffer_growth.h.
#include "update/buffer_growth.h"

#include <algorithm>

namespace update {

bool GrowRoom(std::size_t capacity, std::size_t needed, std::size_t limit,
              const std::function<bool(std::size_t capacity)>& try_capacity) {
  // Double first; when the system has no such room, a half, a quarter, then an eighth more. Each
  // growth moves what is held, so every step stays a fixed share of the room: growing by the block
  // that just arrived would move the whole body again for each block, as often as thousands of
  // times for the last few hundred megabytes. A body that outgrows even the smallest step is out of
  // memory, though a room of its exact size might still have been given.
  constexpr int kSteps = 4;
  std::size_t refused = 0;  // the smallest room refused so far; 0: none
  for (int step = 0; step < kSteps; ++step) {
    const std::size_t wanted = std::max(capacity + std::min(capacity >> step, limit - capacity), needed);
    // A room no smaller than one just refused would be refused too.
    if (refused != 0 && wanted >= refused) continue;
    if (try_capacity(wanted)) return true;
    refused = wanted;
  }
  return false;
}

}  // namespace update
