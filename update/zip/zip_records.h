// The three ZIP records the package reader uses (PKWARE APPNOTE 4.3.7, 4.3.12, 4.3.16), the fields
// it keeps of them, and the readers that find and check them in the package.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "update/zip/package_bytes.h"

namespace update::zip {

struct EndRecord {
  std::uint16_t entry_count = 0;
  std::uint32_t central_offset = 0;
};

struct CentralEntry {
  std::uint16_t version_made_by = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t external_attributes = 0;
  std::uint32_t local_header_offset = 0;
  std::string name;  // the raw bytes, decoded later
};

struct LocalHeader {
  std::uint16_t modification_time = 0;
  std::uint16_t modification_date = 0;
  std::uint64_t data_offset = 0;  // where the entry's data begins
};

// Searches backwards over the last 65,535 bytes and takes the first signature found.
// An empty package: EReadError kStreamReadError; no signature: EZipException kErrorReadingZip.
EndRecord FindEndRecord(const PackageBytes& package);

// Reads every header the end record counts, before any entry is touched.
std::vector<CentralEntry> ReadCentralDirectory(const PackageBytes& package, const EndRecord& end);

LocalHeader ReadLocalHeader(const PackageBytes& package, std::uint32_t offset);

// Little-endian fields.
inline std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t Le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace update::zip
