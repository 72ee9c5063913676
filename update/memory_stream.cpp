// The download buffer; see memory_stream.h.
#include "update/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/platform.h"

namespace update {

void TMemoryStream::Write(const void* data, std::size_t count) {
  if (count == 0) return;
  const std::int64_t end = std::int64_t{position_} + static_cast<std::int64_t>(count);
  if (count > static_cast<std::size_t>(kMaxSize) || end > kMaxSize) throw EWriteError(kStreamWriteError);
  try {
    if (static_cast<std::size_t>(end) > bytes_.size()) bytes_.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kOutOfMemory);
  } catch (const std::length_error&) {
    throw EOutOfMemory(kOutOfMemory);
  }
  std::memcpy(bytes_.data() + position_, data, count);
  position_ = static_cast<std::int32_t>(end);
}

void TMemoryStream::Reserve(std::int64_t count) {
  if (count <= 0 || count > kMaxSize) return;
  try {
    bytes_.reserve(static_cast<std::size_t>(count));
    // Before any of it is touched: a large body otherwise costs one page fault per 4 KiB.
    platform::AdviseLargeBuffer(bytes_.data() + bytes_.size(), bytes_.capacity() - bytes_.size());
  } catch (const std::bad_alloc&) {
    // Not fatal: the body may still fit as it arrives; Write reports a real shortage.
  }
}

void TMemoryStream::SetSize(std::int32_t size) {
  try {
    bytes_.resize(static_cast<std::size_t>(std::max(size, 0)));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(kOutOfMemory);
  }
  position_ = std::min(position_, Size());
}

void TMemoryStream::SetPosition(std::int32_t position) { position_ = std::clamp(position, 0, Size()); }

void TMemoryStream::Clear() {
  bytes_.clear();
  bytes_.shrink_to_fit();
  position_ = 0;
}

}  // namespace update
