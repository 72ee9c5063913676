// Reading an entry's local header: its times and where its data begins.
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/zip/zip_records.h"

namespace update::zip {
namespace {

constexpr std::uint32_t kSignature = 0x04034b50;
constexpr std::size_t kFixedSize = 30;

}  // namespace

LocalHeader ReadLocalHeader(const PackageBytes& package, std::uint32_t offset) {
  unsigned char fixed[kFixedSize];
  // Tested before the other fields are read, so an offset past the end of the package is reported
  // as a bad signature.
  if (package.ReadAt(offset, fixed, 4) != 4 || Le32(fixed) != kSignature)
    throw EZipException(kInvalidLocalSignature);
  if (package.ReadAt(offset + 4, fixed + 4, kFixedSize - 4) != kFixedSize - 4)
    throw EReadError(kStreamReadError);
  // The lengths come from this header, as its extra field may differ from the central one. Offset
  // 100 with a 9-byte name and no extra gives 139; 64 bits keep the sum from wrapping.
  return {.modification_time = Le16(fixed + 10),
          .modification_date = Le16(fixed + 12),
          .data_offset = std::uint64_t{offset} + kFixedSize + Le16(fixed + 26) + Le16(fixed + 28)};
}

}  // namespace update::zip
