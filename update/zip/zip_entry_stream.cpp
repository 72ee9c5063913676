// See zip_entry_stream.h.
#include "update/zip/zip_entry_stream.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "update/allocation_seam.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update::zip {
namespace {

// Checksums and hands over in chunks, so each chunk is still in the cache when the sink copies it.
std::uint32_t Emit(const unsigned char* data, std::size_t count, const EntrySink& sink) {
  std::uint32_t crc = 0;
  while (count > 0) {
    const std::size_t step = std::min(count, kChunkSize);
    crc = Crc32(crc, data, step);
    sink(data, step);
    data += step;
    count -= step;
  }
  return crc;
}

}  // namespace

// zlib's raw inflater, reset for each entry rather than made anew. Its output chunk is left
// unfilled: every byte is written before it is read.
class EntryDecoder::StreamInflater {
 public:
  StreamInflater() : output_(NewBlock<unsigned char>(kChunkSize)) {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw EZLibError(kInflateNoMemory);
  }
  ~StreamInflater() { inflateEnd(&stream_); }
  StreamInflater(const StreamInflater&) = delete;
  StreamInflater& operator=(const StreamInflater&) = delete;

  std::uint32_t Inflate(std::span<const unsigned char> input, std::uint32_t size, const EntrySink& sink) {
    if (inflateReset(&stream_) != Z_OK) throw EZLibError(kInflateNoMemory);
    z_stream& z = stream_;
    // The reset keeps whatever input the last entry left unread.
    z.avail_in = 0;
    std::uint32_t crc = 0;
    std::uint32_t left = size;
    while (left > 0) {
      // zlib takes at most a uInt of input per call.
      if (z.avail_in == 0 && !input.empty()) {
        const std::size_t step = std::min<std::size_t>(input.size(), std::numeric_limits<uInt>::max());
        z.next_in = const_cast<unsigned char*>(input.data());
        z.avail_in = static_cast<uInt>(step);
        input = input.subspan(step);
      }
      const std::size_t want = std::min<std::size_t>(left, kChunkSize);
      z.next_out = output_.get();
      z.avail_out = static_cast<uInt>(want);
      const int result = inflate(&z, Z_NO_FLUSH);
      const std::size_t produced = want - z.avail_out;
      if (produced > 0) {
        crc = Crc32(crc, output_.get(), produced);
        sink(output_.get(), produced);
      }
      left -= static_cast<std::uint32_t>(produced);
      if (left == 0) break;
      switch (result) {
        case Z_OK:
          break;
        case Z_BUF_ERROR:  // no progress possible: the input is used up
          if (z.avail_in == 0 && input.empty()) throw EReadError(kStreamReadError);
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

 private:
  z_stream stream_{};
  std::unique_ptr<unsigned char[]> output_;
};

bool IsSupportedMethod(std::uint16_t method) { return method == kStored || method == kDeflated; }

EntryDecoder::EntryDecoder() = default;

EntryDecoder::~EntryDecoder() = default;

std::uint32_t EntryDecoder::Decode(const PackageBytes& package, std::uint64_t data_offset,
                                   std::uint16_t method, std::uint32_t size, const EntrySink& sink) {
  const std::span<const unsigned char> data = package.From(data_offset);
  if (method == kStored) {
    if (data.size() < size) throw EReadError(kStreamReadError);
    return Emit(data.data(), size, sink);
  }
  if (method == kDeflated) return Inflate(data, size, sink);
  throw EZipException(kItemNotFound);
}

std::uint32_t EntryDecoder::Inflate(std::span<const unsigned char> input, std::uint32_t size,
                                    const EntrySink& sink) {
  if (size > 0 && size <= WholeInflater::Largest()) {
    unsigned char* output = WholeBuffer(size);
    if (whole_.Inflate(input, {output, size})) return Emit(output, size, sink);
  }
  if (!stream_) stream_ = std::make_unique<StreamInflater>();
  return stream_->Inflate(input, size, sink);
}

// As large as the largest entry this decoder has met, in steps of 64 KiB (a run of ever larger
// small entries then does not reallocate at each), never beyond WholeInflater::Largest(): where
// every entry is small, so is the buffer. Left unfilled, as the inflater writes every byte it hands
// over.
unsigned char* EntryDecoder::WholeBuffer(std::size_t size) {
  if (size > whole_capacity_) {
    constexpr std::size_t kStep = std::size_t{64} << 10;
    const std::size_t capacity = std::min((size + kStep - 1) / kStep * kStep, WholeInflater::Largest());
    whole_buffer_.reset();
    whole_buffer_ = NewBlock<unsigned char>(capacity);
    whole_capacity_ = capacity;
  }
  return whole_buffer_.get();
}

}  // namespace update::zip
