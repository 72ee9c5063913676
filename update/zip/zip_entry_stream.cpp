// See zip_entry_stream.h.
#include "update/zip/zip_entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update::zip {
namespace {

std::uint32_t Crc(std::uint32_t crc, const unsigned char* data, std::size_t count) {
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(count)));
}

// Left unfilled: every byte is written before it is read, and zeroing two chunks per entry
// costs more than the rest of a small entry's work.
std::unique_ptr<unsigned char[]> NewChunk() {
  return std::make_unique_for_overwrite<unsigned char[]>(kChunkSize);
}

std::uint32_t CopyStored(const ReadOnlyFile& file, std::uint64_t offset, std::uint32_t size,
                         const EntrySink& sink) {
  const auto buffer = NewChunk();
  std::uint32_t crc = Crc(0, nullptr, 0);
  std::uint32_t left = size;
  while (left > 0) {
    const std::size_t want = std::min<std::size_t>(left, kChunkSize);
    if (file.ReadAt(offset, buffer.get(), want) != want) throw EReadError(kStreamReadError);
    crc = Crc(crc, buffer.get(), want);
    sink(buffer.get(), want);
    offset += want;
    left -= static_cast<std::uint32_t>(want);
  }
  return crc;
}

class RawInflater {
 public:
  RawInflater() {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw EZLibError(kInflateNoMemory);
  }
  ~RawInflater() { inflateEnd(&stream_); }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

std::uint32_t Inflate(const ReadOnlyFile& file, std::uint64_t offset, std::uint32_t size,
                      const EntrySink& sink) {
  const auto input = NewChunk();
  const auto output = NewChunk();
  RawInflater inflater;
  z_stream& z = inflater.stream();
  std::uint32_t crc = Crc(0, nullptr, 0);
  std::uint32_t left = size;
  bool input_ended = false;
  while (left > 0) {
    if (z.avail_in == 0 && !input_ended) {
      const std::size_t got = file.ReadAt(offset, input.get(), kChunkSize);
      offset += got;
      input_ended = got == 0;
      z.next_in = input.get();
      z.avail_in = static_cast<uInt>(got);
    }
    const std::size_t want = std::min<std::size_t>(left, kChunkSize);
    z.next_out = output.get();
    z.avail_out = static_cast<uInt>(want);
    const int result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = want - z.avail_out;
    crc = Crc(crc, output.get(), produced);
    if (produced > 0) sink(output.get(), produced);
    left -= static_cast<std::uint32_t>(produced);
    if (left == 0) break;
    switch (result) {
      case Z_OK:
        break;
      case Z_BUF_ERROR:  // no progress possible: the input is used up
        if (input_ended) throw EReadError(kStreamReadError);
        break;
      case Z_STREAM_END:
        throw EReadError(kStreamReadError);
      case Z_MEM_ERROR:
        throw EZLibError(kInflateNoMemory);
      default:  // Z_DATA_ERROR, Z_NEED_DICT
        throw EZLibError(kInflateDataError);
    }
  }
  return crc;
}

}  // namespace

bool IsSupportedMethod(std::uint16_t method) { return method == kStored || method == kDeflated; }

std::uint32_t DecodeEntry(const ReadOnlyFile& file, std::uint64_t data_offset, std::uint16_t method,
                          std::uint32_t size, const EntrySink& sink) {
  if (method == kStored) return CopyStored(file, data_offset, size, sink);
  if (method == kDeflated) return Inflate(file, data_offset, size, sink);
  throw EZipException(kItemNotFound);
}

}  // namespace update::zip
