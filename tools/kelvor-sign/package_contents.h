// What the updater makes of a package, read with the updater's own ZIP reader and path rules: the
// tool refuses to sign or make a package that every updater would refuse, and says which entry.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvor_sign {

struct PackageEntry {
  std::string name;                // as the archive spells it, decoded to UTF-8
  std::filesystem::path relative;  // where the updater writes it, inside its folder
  bool is_directory = false;
  std::uint32_t size = 0;
  std::vector<std::uint8_t> data;  // decoded, for the updater's own program only (IsUpdaterProgram)
};

// Whether the entry is the updater's own program at the package's root (updater, updater.exe, in
// any case), which an installation runs for every later update.
bool IsUpdaterProgram(const std::filesystem::path& relative);

// Whether the path is one level and that level, in any case, is name.
bool IsRootName(const std::filesystem::path& relative, std::string_view name);

// Every entry, in archive order, each checked as the updater checks it before it writes anything:
// the archive's records, the compression method, the name (reserved names, unsafe paths) and the
// decoded data against its CRC-32. Throws update::Exception naming the package, the entry and the
// updater's own text for the first it would refuse. Only what depends on the installation's folder
// (links in it, the length of its path) is left to the updater.
std::vector<PackageEntry> ReadPackageContents(std::span<const std::uint8_t> package, const std::string& name);

// Throws update::Exception naming the package when no entry is the product's program at the root
// (kelvor.exe), which the updater starts once the package is in: a package of the product's folder
// rather than of its contents unpacks into a subfolder, and the old program would start.
void RequireProductProgram(const std::vector<PackageEntry>& entries, const std::string& name);

}  // namespace kelvor_sign
