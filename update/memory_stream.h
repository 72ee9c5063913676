// The download buffer: a growable in-memory byte stream whose size and position are
// signed 32-bit counts, as the package format's tooling expects (at most 2,147,483,647 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace update {

class TMemoryStream {
 public:
  static constexpr std::int64_t kMaxSize = 2147483647;

  std::int32_t Size() const noexcept { return static_cast<std::int32_t>(bytes_.size()); }
  std::int32_t Position() const noexcept { return position_; }
  const std::uint8_t* Memory() const noexcept { return bytes_.data(); }

  // Appends at the position and leaves the position at the end of what was written.
  // Past kMaxSize: EWriteError kStreamWriteError; memory exhausted: EOutOfMemory.
  void Write(const void* data, std::size_t count);
  // Reserves room for an announced length; a length the stream could never hold is ignored.
  void Reserve(std::int64_t count);
  // Shrinks (or grows with zeros) to size; the position is clamped to it.
  void SetSize(std::int32_t size);
  void SetPosition(std::int32_t position);
  void Clear();

 private:
  std::vector<std::uint8_t> bytes_;
  std::int32_t position_ = 0;
};

}  // namespace update
