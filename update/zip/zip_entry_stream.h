// Decoding one entry's data from the package into a sink, through a buffer of bounded size:
// stored (method 0) or raw deflate (method 8, zlib with window bits -15).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "update/platform/file_io.h"

namespace update::zip {

inline constexpr std::uint16_t kStored = 0;
inline constexpr std::uint16_t kDeflated = 8;
// Bytes read from the package, and bytes handed to the sink, per step.
inline constexpr std::size_t kChunkSize = 64 * 1024;

using EntrySink = std::function<void(const unsigned char* data, std::size_t count)>;

// Whether the reader can decode this compression method.
bool IsSupportedMethod(std::uint16_t method);

// Hands exactly `size` decoded bytes to sink, reading from data_offset as far as needed (the
// compressed size does not bound the read; output beyond `size` is ignored). Returns their CRC-32.
// Input or deflate stream ending early: EReadError kStreamReadError; bad deflate data:
// EZLibError kInflateDataError; no memory for the inflater: EZLibError kInflateNoMemory.
std::uint32_t DecodeEntry(const ReadOnlyFile& file, std::uint64_t data_offset, std::uint16_t method,
                          std::uint32_t size, const EntrySink& sink);

}  // namespace update::zip
