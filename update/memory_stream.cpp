// The download buffer; see memory_stream.h.
#include "update/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "update/allocation_seam.h"
#include "update/buffer_growth.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/platform.h"

namespace update {

bool TMemoryStream::Grow(std::size_t capacity) noexcept {
  if (!AllocationAllowed(capacity)) return false;
  void* grown = std::realloc(bytes_.get(), capacity);
  if (grown == nullptr) return false;
  static_cast<void>(bytes_.release());
  bytes_.reset(static_cast<std::uint8_t*>(grown));
  // Before any of the new room is touched: a large body otherwise costs one page fault per 4 KiB.
  // The whole buffer, not only the new room: advice on part of it would split its mapping, and the
  // next growth could then no longer move it whole but only copy it, old and new alive at once.
  platform::AdviseLargeBuffer(bytes_.get(), capacity);
  capacity_ = capacity;
  return true;
}

void TMemoryStream::Write(const void* data, std::size_t count) {
  if (count == 0) return;
  const std::int64_t end = std::int64_t{position_} + static_cast<std::int64_t>(count);
  if (count > static_cast<std::size_t>(kMaxSize) || end > kMaxSize) throw EWriteError(kStreamWriteError);
  const auto needed = static_cast<std::size_t>(end);
  if (needed > capacity_ && !GrowRoom(capacity_, needed, static_cast<std::size_t>(kMaxSize),
                                      [this](std::size_t capacity) { return Grow(capacity); })) {
    throw EOutOfMemory(kOutOfMemory);
  }
  std::memcpy(bytes_.get() + position_, data, count);
  position_ = static_cast<std::int32_t>(end);
  size_ = std::max(size_, position_);
}

void TMemoryStream::Reserve(std::int64_t count) {
  if (count <= 0 || count > kMaxSize || static_cast<std::size_t>(count) <= capacity_) return;
  static_cast<void>(Grow(static_cast<std::size_t>(count)));
}

void TMemoryStream::SetSize(std::int32_t size) {
  const auto wanted = static_cast<std::size_t>(std::max(size, 0));
  if (wanted > capacity_ && !Grow(wanted)) throw EOutOfMemory(kOutOfMemory);
  const auto held = static_cast<std::size_t>(size_);
  if (wanted > held) std::memset(bytes_.get() + held, 0, wanted - held);
  size_ = static_cast<std::int32_t>(wanted);
  position_ = std::min(position_, size_);
}

void TMemoryStream::SetPosition(std::int32_t position) { position_ = std::clamp(position, 0, size_); }

void TMemoryStream::Clear() {
  bytes_.reset();
  capacity_ = 0;
  size_ = 0;
  position_ = 0;
}

}  // namespace update
