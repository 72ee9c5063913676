// Decoding one entry's data from the package into a sink, with memory bounded per decoder: stored
// (method 0), or raw deflate (method 8): inflated whole where the build has a faster inflater for
// it and the entry is small enough (whole_inflater.h), otherwise through zlib (window bits -15) a
// chunk at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "update/zip/package_bytes.h"
#include "update/zip/whole_inflater.h"

namespace update::zip {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
// Bytes handed to the sink per step, at most.
inline constexpr std::size_t kChunkSize = 256 * 1024;

using EntrySink = std::function<void(const unsigned char* data, std::size_t count)>;

// Whether the reader can decode this compression method.
bool IsSupportedMethod(std::uint16_t method);

// One per decoding thread: it keeps its inflaters and buffers from one entry to the next.
class EntryDecoder {
 public:
  EntryDecoder();
  ~EntryDecoder();
  EntryDecoder(const EntryDecoder&) = delete;
  EntryDecoder& operator=(const EntryDecoder&) = delete;

  // Hands exactly `size` decoded bytes to sink, reading from data_offset as far as needed (the
  // compressed size does not bound the read; output beyond `size` is ignored). Returns their
  // CRC-32. Input or deflate stream ending early: EReadError kStreamReadError; bad deflate data:
  // EZLibError kInflateDataError; no memory for the inflater: EZLibError kInflateNoMemory.
  std::uint32_t Decode(const PackageBytes& package, std::uint64_t data_offset, std::uint16_t method,
                       std::uint32_t size, const EntrySink& sink);

 private:
  class StreamInflater;

  std::uint32_t Inflate(std::span<const unsigned char> input, std::uint32_t size, const EntrySink& sink);
  unsigned char* WholeBuffer(std::size_t size);

  WholeInflater whole_;
  std::unique_ptr<unsigned char[]> whole_buffer_;
  std::size_t whole_capacity_ = 0;
  std::unique_ptr<StreamInflater> stream_;
};

}  // namespace update::zip
