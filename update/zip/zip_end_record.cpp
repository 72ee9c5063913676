// Finding the end of central directory record, over a bounded window at the end of the package.
#include <algorithm>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/zip/zip_records.h"

namespace update::zip {
namespace {

constexpr std::uint32_t kSignature = 0x06054b50;
constexpr std::uint64_t kRecordSize = 22;
// The window the package format's reader searches: 65,535 bytes, the longest comment, without
// the record itself.
constexpr std::uint64_t kSearchWindow = 65535;

}  // namespace

EndRecord FindEndRecord(const PackageBytes& package) {
  const std::uint64_t size = package.Size();
  if (size == 0) throw EReadError(kStreamReadError);
  if (size < kRecordSize) throw EZipException(kErrorReadingZip);
  const std::uint64_t window = std::min(size, kSearchWindow);
  const std::span<const unsigned char> tail = package.From(size - window);
  for (std::uint64_t start = window - kRecordSize + 1; start-- > 0;) {
    const unsigned char* record = tail.data() + start;
    if (Le32(record) != kSignature) continue;
    return {.entry_count = Le16(record + 10), .central_offset = Le32(record + 16)};
  }
  throw EZipException(kErrorReadingZip);
}

}  // namespace update::zip
