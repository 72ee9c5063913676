// How the download buffer makes room when a body outruns it: the capacities it asks for, in order,
// until the system gives one.
#pragma once

#include <cstddef>
#include <functional>

namespace update {

// Grows a room of capacity bytes to hold at least needed (more than capacity, at most limit) by
// asking try_capacity for larger rooms; try_capacity takes the room it is offered and says true,
// or says false and leaves the room as it was. False when it refused every room asked for.
bool GrowRoom(std::size_t capacity, std::size_t needed, std::size_t limit,
              const std::function<bool(std::size_t capacity)>& try_capacity);

}  // namespace update
