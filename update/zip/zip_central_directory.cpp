// Reading the central directory whole, so a damaged one stops the extraction before any write.
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/zip/zip_records.h"

namespace update::zip {
namespace {

constexpr std::uint32_t kSignature = 0x02014b50;
constexpr std::size_t kFixedSize = 46;

// offset enters at a header's signature and leaves just past that header's comment, where the next
// header must begin.
CentralEntry ReadOne(const PackageBytes& package, std::uint64_t& offset) {
  unsigned char fixed[kFixedSize];
  // The signature is read on its own so that a wrong or missing one is reported differently from a
  // header cut off after it.
  if (package.ReadAt(offset, fixed, 4) != 4 || Le32(fixed) != kSignature) {
    throw EZipException(kInvalidCentralSignature);
  }
  if (package.ReadAt(offset + 4, fixed + 4, kFixedSize - 4) != kFixedSize - 4) {
    throw EZipException(kErrorReadingZip);
  }
  // The compressed size, at offset 20, is not kept: EntryDecoder stops by the uncompressed size
  // instead.
  CentralEntry entry{.version_made_by = Le16(fixed + 4),
                     .flags = Le16(fixed + 8),
                     .method = Le16(fixed + 10),
                     .crc32 = Le32(fixed + 16),
                     .uncompressed_size = Le32(fixed + 24),
                     .external_attributes = Le32(fixed + 38),
                     .local_header_offset = Le32(fixed + 42),
                     .name = {}};
  const std::uint16_t name_length = Le16(fixed + 28);
  const std::uint64_t rest = std::uint64_t{Le16(fixed + 30)} + Le16(fixed + 32);
  offset += kFixedSize;
  entry.name.resize(name_length);
  // An empty name passes, since reading 0 bytes returns 0.
  if (package.ReadAt(offset, entry.name.data(), name_length) != name_length)
    throw EZipException(kErrorReadingZip);
  offset += name_length;
  // The extra field and the comment are passed over, but must be inside the package.
  if (offset + rest > package.Size()) throw EZipException(kErrorReadingZip);
  offset += rest;
  return entry;
}

}  // namespace

std::vector<CentralEntry> ReadCentralDirectory(const PackageBytes& package, const EndRecord& end) {
  std::vector<CentralEntry> entries;
  // The count is a 16-bit field, so a damaged record can reserve room for at most 65,535 entries.
  entries.reserve(end.entry_count);
  std::uint64_t offset = end.central_offset;
  // Headers are taken back to back through the shared offset. A count larger than the headers
  // present makes ReadOne throw, and the entries gathered so far are dropped with the vector.
  for (std::uint32_t i = 0; i < end.entry_count; ++i) entries.push_back(ReadOne(package, offset));
  return entries;
}

}  // namespace update::zip
