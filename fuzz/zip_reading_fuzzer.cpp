// Package bytes in, read as the installation reads them before it writes anything: the end record,
// the central directory, each entry's local header, name and path, and its data decoded, all in
// memory, no file written (zip_extraction_fuzzer covers the file-system side). Invariants: a path
// that passes the rules stays inside the target directory, in its plainest spelling; a decoded
// entry hands over exactly its size in chunks of at most kChunkSize bytes, and the CRC-32 it
// returns is that of those bytes; a stored entry's bytes are those of the package.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "update/exceptions.h"
#include "update/install/zip_entry_path.h"
#include "update/zip/package_bytes.h"
#include "update/zip/whole_inflater.h"
#include "update/zip/zip_dos_time.h"
#include "update/zip/zip_entry_name.h"
#include "update/zip/zip_entry_stream.h"
#include "update/zip/zip_records.h"

namespace zip = update::zip;

namespace {

void CheckPath(const std::string& name) {
  const zip::EntryPath path = zip::ConfineEntryPath(name);
  const auto& relative = path.relative;
  if (relative.empty() || relative.is_absolute() || relative.has_root_name() || relative.has_root_directory())
    fuzzing::Fail("a confined path is empty or absolute");
  if (relative != relative.lexically_normal())
    fuzzing::Fail("a confined path is not in its plainest spelling");
  if (relative != "." && *relative.begin() == "..")
    fuzzing::Fail("a confined path leaves the target directory");
}

void CheckDecoded(const zip::PackageBytes& package, const zip::CentralEntry& central,
                  std::uint64_t data_offset, zip::EntryDecoder& decoder) {
  std::uint64_t handed = 0;
  std::uint32_t crc = 0;
  bool same_bytes = true;
  const auto stored = package.From(data_offset);
  const std::uint32_t returned = decoder.Decode(
      package, data_offset, central.method, central.uncompressed_size,
      [&](const unsigned char* data, std::size_t count) {
        if (count == 0 || count > zip::kChunkSize) fuzzing::Fail("a chunk is empty or too large");
        if (central.method == zip::kStored &&
            (handed + count > stored.size() || std::memcmp(stored.data() + handed, data, count) != 0))
          same_bytes = false;
        crc = zip::Crc32(crc, data, count);
        handed += count;
      });
  if (handed != central.uncompressed_size) fuzzing::Fail("a decoded entry is not exactly its size");
  if (returned != crc) fuzzing::Fail("the returned CRC-32 is not that of the bytes handed over");
  if (!same_bytes) fuzzing::Fail("a stored entry's bytes are not those of the package");
}

void ReadEntry(const zip::PackageBytes& package, const zip::CentralEntry& central,
               zip::EntryDecoder& decoder) {
  const zip::LocalHeader local = zip::ReadLocalHeader(package, central.local_header_offset);
  (void)zip::DosDateTime(local.modification_date, local.modification_time);
  if (!zip::IsSupportedMethod(central.method)) return;
  CheckPath(zip::DecodeEntryName(central.name, central.flags));
  CheckDecoded(package, central, local.data_offset, decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zip::EntryDecoder decoder;
  const zip::PackageBytes package({data, size});
  std::vector<zip::CentralEntry> entries;
  try {
    entries = zip::ReadCentralDirectory(package, zip::FindEndRecord(package));
  } catch (const update::Exception&) {
    return 0;
  }
  // Each entry on its own, so that one refused does not hide the next from the fuzzer.
  for (const auto& central : entries) {
    try {
      ReadEntry(package, central, decoder);
    } catch (const update::Exception&) {
    }
  }
  return 0;
}
