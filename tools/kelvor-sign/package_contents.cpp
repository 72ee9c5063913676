// See package_contents.h.
#include "tools/kelvor-sign/package_contents.h"

#include <algorithm>
#include <utility>

#include "tools/kelvor-sign/package_file.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"
#include "update/install/zip_entry_path.h"
#include "update/text/ascii.h"
#include "update/zip/zip_entry_name.h"
#include "update/zip/zip_entry_stream.h"
#include "update/zip/zip_records.h"

namespace kelvor_sign {
namespace {

using update::Exception;

// Reads a package in memory the way the updater would and either lists its entries or throws at
// the first one that fails. ReadPackageContents finds the central directory and passes its records
// one by one to CheckEntry, which checks the local header, method, name and path before it decodes
// the data and compares the CRC-32. Nothing is written to disk. The resulting list is what
// RequireProductProgram and the callers' later checks work on.
PackageEntry CheckEntry(const update::zip::PackageBytes& package, const update::zip::CentralEntry& central,
                        update::zip::EntryDecoder& decoder) {
  const update::zip::LocalHeader local = update::zip::ReadLocalHeader(package, central.local_header_offset);
  if (!update::zip::IsSupportedMethod(central.method)) throw update::EZipException(update::kItemNotFound);
  std::string name = update::zip::DecodeEntryName(central.name, central.flags);
  const update::zip::EntryPath path = update::zip::ConfineEntryPath(name);
  PackageEntry entry{.name = std::move(name),
                     .relative = path.relative,
                     .is_directory = path.is_directory,
                     .size = central.uncompressed_size,
                     .data = {}};
  if (!entry.is_directory) {
    // Every file is decoded for its checksum, but the bytes are kept for the updater program
    // alone, so a large product does not stay in memory unpacked. For other files data stays empty
    // even when size is not zero.
    const bool keep = IsUpdaterProgram(entry.relative);
    const std::uint32_t crc =
        decoder.Decode(package, local.data_offset, central.method, central.uncompressed_size,
                       [&](const unsigned char* bytes, std::size_t size) {
                         if (keep) entry.data.insert(entry.data.end(), bytes, bytes + size);
                       });
    if (crc != central.crc32) throw update::EZipCrcError(update::CrcMismatchMessage(entry.name));
  }
  return entry;
}

}  // namespace

bool IsRootName(const std::filesystem::path& relative, std::string_view name) {
  // Compares the whole relative path, so "UPDATER.EXE" matches "updater.exe" but "bin/updater.exe"
  // does not.
  return update::text::EqualsIgnoringCase(relative.generic_string(), name);
}

bool IsUpdaterProgram(const std::filesystem::path& relative) {
  return IsRootName(relative, "updater") || IsRootName(relative, "updater.exe");
}

std::vector<PackageEntry> ReadPackageContents(std::span<const std::uint8_t> bytes, const std::string& name) {
  const update::zip::PackageBytes package(bytes);
  std::vector<update::zip::CentralEntry> central;
  try {
    // A failure here concerns the archive as a whole, so the message names no entry.
    central = update::zip::ReadCentralDirectory(package, update::zip::FindEndRecord(package));
  } catch (const Exception& failure) {
    throw Exception(QuotedPath(name) + " would be refused by the updater: " + failure.Message());
  }
  std::vector<PackageEntry> entries;
  update::zip::EntryDecoder decoder;
  for (const auto& entry : central) {
    try {
      entries.push_back(CheckEntry(package, entry, decoder));
    } catch (const Exception& failure) {
      // Uses the name as stored in the archive, since decoding it may be the very step that
      // failed.
      throw Exception(QuotedPath(name) + " would be refused by the updater: entry \"" + entry.name +
                      "\": " + failure.Message());
    }
  }
  return entries;
}

void RequireProductProgram(const std::vector<PackageEntry>& entries, const std::string& name) {
  const bool has_program = std::any_of(entries.begin(), entries.end(), [](const PackageEntry& entry) {
    // Unlike IsRootName this comparison heeds case, and a folder with the program's name does not
    // count. A program in a subfolder has a longer path and does not match.
    return !entry.is_directory && entry.relative == update::kProductFileName;
  });
  if (!has_program) {
    throw Exception(QuotedPath(name) + " holds no " + update::kProductFileName +
                    " at its root, which the updater starts after installing it (a package of the "
                    "product's folder rather than of its contents puts it in a subfolder); give "
                    "--no-product for a package without the program");
  }
}

}  // namespace kelvor_sign
