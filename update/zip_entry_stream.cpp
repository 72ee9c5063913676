// See zip_entry_stream.h.
#include "update/zip_entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

#include "update/exceptions.h"

namespace update::zip {
namespace {

// Continues a running CRC-32, so chunks fed in order give the same value as one pass over the
// whole data. A null pointer with count 0 yields zlib's starting value.
std::uint32_t Crc(std::uint32_t crc, const unsigned char* data, std::size_t count) {
  return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(count)));
}

std::uint32_t CopyStored(const ReadOnlyFile& file, std::uint64_t offset, std::uint32_t size,
                         const EntrySink& sink) {
  std::vector<unsigned char> buffer(kChunkSize);
  std::uint32_t crc = Crc(0, nullptr, 0);
  std::uint32_t left = size;
  while (left > 0) {
    // A size of kChunkSize + 10 takes two rounds, one full buffer and then 10 bytes.
    const std::size_t want = std::min<std::size_t>(left, buffer.size());
    if (file.ReadAt(offset, buffer.data(), want) != want) throw EReadError(kStreamReadError);
    crc = Crc(crc, buffer.data(), want);
    sink(buffer.data(), want);
    offset += want;
    left -= static_cast<std::uint32_t>(want);
  }
  return crc;
}

class RawInflater {
 public:
  RawInflater() {
    // Negative window bits select raw deflate, with no zlib header or checksum trailer, so the CRC
    // has to be computed separately.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw EZLibError("insufficient memory");
  }
  ~RawInflater() { inflateEnd(&stream_); }
  // zlib's internal state is tied to this one z_stream, and a copy would make inflateEnd run twice
  // on it.
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
};

// Here size counts decompressed bytes. The compressed length isn't passed in, so reads may run
// past the entry's data; the output count ends the loop.
std::uint32_t Inflate(const ReadOnlyFile& file, std::uint64_t offset, std::uint32_t size,
                      const EntrySink& sink) {
  std::vector<unsigned char> input(kChunkSize);
  std::vector<unsigned char> output(kChunkSize);
  RawInflater inflater;
  z_stream& z = inflater.stream();
  std::uint32_t crc = Crc(0, nullptr, 0);
  std::uint32_t left = size;
  bool input_ended = false;
  while (left > 0) {
    if (z.avail_in == 0 && !input_ended) {
      const std::size_t got = file.ReadAt(offset, input.data(), input.size());
      offset += got;
      input_ended = got == 0;
      z.next_in = input.data();
      z.avail_in = static_cast<uInt>(got);
    }
    // Capping the output at what is left keeps sink from receiving more than size bytes, even if
    // the stream holds more.
    const std::size_t want = std::min<std::size_t>(left, output.size());
    z.next_out = output.data();
    z.avail_out = static_cast<uInt>(want);
    const int result = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = want - z.avail_out;
    crc = Crc(crc, output.data(), produced);
    if (produced > 0) sink(output.data(), produced);
    left -= static_cast<std::uint32_t>(produced);
    // Tested before the result code, because the last bytes may arrive together with Z_STREAM_END,
    // which is an error only when output is still owed.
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
        throw EZLibError("insufficient memory");
      default:  // Z_DATA_ERROR, Z_NEED_DICT
        throw EZLibError("data error");
    }
  }
  return crc;
}

}  // namespace

bool IsSupportedMethod(std::uint16_t method) { return method == kStored || method == kDeflated; }

// For size 0 both methods return 0 without reading the file or calling sink. Otherwise sink gets
// chunks before the CRC is known, and may have received some when an exception is thrown.
std::uint32_t DecodeEntry(const ReadOnlyFile& file, std::uint64_t data_offset, std::uint16_t method,
                          std::uint32_t size, const EntrySink& sink) {
  if (method == kStored) return CopyStored(file, data_offset, size, sink);
  if (method == kDeflated) return Inflate(file, data_offset, size, sink);
  throw EZipException(kItemNotFound);
}

}  // namespace update::zip
