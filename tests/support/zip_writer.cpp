// See zip_writer.h.
#include "tests/support/zip_writer.h"

#include <zlib.h>

#include <stdexcept>

namespace testing_support {
namespace {

// Builds a ZIP archive in a string. Entries are only collected as they are added; finishing writes
// each one's local header, name and bytes, then the central directory with the offsets noted on
// the way, then the end record and the comment. Numbers are written byte by byte, low byte first
// whatever the machine, so 0x04034b50 becomes 50 4B 03 04. Header values are not compared with the
// data, so an entry can contradict its own bytes.
void Put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

}  // namespace

std::uint32_t Crc32(std::string_view data) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string RawDeflate(std::string_view data) {
  z_stream z{};
  // Negative window bits make zlib leave out its header and checksum, which is the form ZIP method
  // 8 stores.
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete the
  // stream; any other outcome throws.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&z, Z_FINISH);
  // The size is taken and the zlib state released before the result is checked, so the throw leaks
  // nothing.
  out.resize(z.total_out);
  deflateEnd(&z);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

void ZipWriter::Add(std::string_view name, std::string_view data, const ZipEntryOptions& options) {
  // The CRC and size come from the uncompressed data. An override changes only what the headers
  // say: with deflate set and method 99, the bytes are still deflated.
  const std::string raw = options.deflate ? RawDeflate(data) : std::string(data);
  AddRaw(name, raw, options.method.value_or(options.deflate ? 8 : 0), options.crc32.value_or(Crc32(data)),
         options.uncompressed_size.value_or(static_cast<std::uint32_t>(data.size())), options);
}

void ZipWriter::AddRaw(std::string_view name, std::string_view raw, std::uint16_t method, std::uint32_t crc32,
                       std::uint32_t uncompressed_size, const ZipEntryOptions& options) {
  entries_.push_back({std::string(name), std::string(raw), method, crc32, uncompressed_size, options});
}

std::string ZipWriter::Finish() const {
  std::string out;
  std::string central;
  for (const auto& entry : entries_) {
    // Taken before the local header is written, so it points at the header's signature; the first
    // entry gets 0.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const std::uint16_t flags = entry.options.utf8 ? (1u << 11) : 0;
    const auto name_length = static_cast<std::uint32_t>(entry.name.size());
    const auto raw_size = static_cast<std::uint32_t>(entry.raw.size());
    // The fields the local header and the central directory record share, in the same order.
    const auto put_shared_fields = [&](std::string& to) {
      Put16(to, entry.method);
      Put16(to, entry.options.dos_time);
      Put16(to, entry.options.dos_date);
      Put32(to, entry.crc32);
      Put32(to, raw_size);
      Put32(to, entry.uncompressed_size);
      Put16(to, name_length);
    };
    Put32(out, 0x04034b50);
    Put16(out, 20);
    Put16(out, flags);
    put_shared_fields(out);
    Put16(out, 0);
    out += entry.name;
    out += entry.raw;

    Put32(central, 0x02014b50);
    // The high byte 3 says the entry was made on Unix, which tells a reader to look for a file
    // mode in the attributes below. The low byte 20 means version 2.0.
    Put16(central, entry.options.unix_mode ? (3u << 8) | 20 : 20);
    Put16(central, 20);
    Put16(central, flags);
    put_shared_fields(central);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    Put16(central, 0);
    // The Unix mode sits in the upper 16 bits: 0100755 is 0x81ED and becomes 0x81ED0000.
    Put32(central, entry.options.unix_mode.value_or(0) << 16);
    Put32(central, offset);
    central += entry.name;
  }
  // Taken before the directory is appended, so it is where the directory starts.
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries_.size()));
  Put16(out, static_cast<std::uint32_t>(entries_.size()));
  Put32(out, static_cast<std::uint32_t>(central.size()));
  Put32(out, central_offset);
  Put16(out, static_cast<std::uint32_t>(comment_.size()));
  out += comment_;
  return out;
}

std::string SampleProductPackage(std::string_view product_script, std::string_view filler_name,
                                 std::size_t filler_size) {
  ZipWriter zip;
  zip.Add("kelvor.exe", product_script, {.unix_mode = 0100755});
  zip.Add(filler_name, std::string(filler_size, 'z'), {.deflate = true});
  return zip.Finish();
}

}  // namespace testing_support
