// The download buffer: a growable in-memory byte stream whose size and position are
// signed 32-bit counts, as the package format's tooling expects (at most 2,147,483,647 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace update {

class TMemoryStream {
 public:
  static constexpr std::int64_t kMaxSize = 2147483647;

  std::int32_t Size() const noexcept { return size_; }
  std::int32_t Position() const noexcept { return position_; }
  const std::uint8_t* Memory() const noexcept { return bytes_.get(); }
  // Bytes held without growing; grows only by Write, Reserve and SetSize.
  std::size_t Capacity() const noexcept { return capacity_; }

  // Appends at the position and leaves the position at the end of what was written. Room runs out
  // only for a body longer than announced (or never announced): it then doubles, or grows by a
  // smaller share of itself where the system has no room that large (buffer_growth.h), so a body of
  // n bytes is moved a few times n at most, about n while doubling works. Past kMaxSize:
  // EWriteError kStreamWriteError; no room a share larger: EOutOfMemory kOutOfMemory.
  void Write(const void* data, std::size_t count);
  // Makes room for count bytes at once, for a length the answer's framing guarantees; a length the
  // stream could never hold, or one the system cannot give, is ignored (Write reports a real
  // shortage).
  void Reserve(std::int64_t count);
  // Shrinks (or grows with zeros) to size; the position is clamped to it.
  void SetSize(std::int32_t size);
  void SetPosition(std::int32_t position);
  void Clear();

 private:
  struct Free {
    void operator()(std::uint8_t* bytes) const noexcept { std::free(bytes); }
  };
  // False when the system (or the allocation seam) gives no memory; the contents stay as they were.
  bool Grow(std::size_t capacity) noexcept;

  // malloc and realloc rather than a vector: nothing is zero-filled only to be overwritten, and on
  // Linux a large block grows by remapping its pages instead of copying them.
  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::size_t capacity_ = 0;
  std::int32_t size_ = 0;
  std::int32_t position_ = 0;
};

}  // namespace update
