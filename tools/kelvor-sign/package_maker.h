// kelvor-sign pack: a product's folder made into the package the updater installs. Entries are
// named relative to the folder, so its contents unpack into the installation's folder itself; Unix
// permission bits go with each file (the updater keeps a program a program); the updater's own
// records and lock, which an installed folder holds, are left out, as is the package being written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvor_sign {

struct MadePackage {
  std::vector<std::uint8_t> bytes;    // the ZIP archive, without a signature
  std::vector<std::string> left_out;  // the updater's own files found in the folder
};

// Throws update::Exception naming the path for a folder that cannot be read, a symbolic link or
// anything but files and folders in it: the updater writes files and folders only.
MadePackage MakePackage(const std::filesystem::path& product_dir, const std::filesystem::path& package_file);

}  // namespace kelvor_sign
