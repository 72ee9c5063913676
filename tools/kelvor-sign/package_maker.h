// kelvor-sign pack: a product's folder made into the package the updater installs. Entries are
// named relative to the folder, so its contents unpack into the installation's folder itself; Unix
// permission bits go with each file (the updater keeps a program a program); the updater's own
// records and lock, which an installed folder holds, are left out, as is the package being written,
// the installation's own settings and a file named like the downloaded package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvor_sign {

struct LeftOut {
  std::string name;    // relative to the folder
  std::string reason;  // why no package carries it
};

struct MadePackage {
  std::vector<std::uint8_t> bytes;  // the ZIP archive, without a signature
  std::vector<LeftOut> left_out;    // in name order
};

// Left out besides the updater's own files: the package being made, and at the folder's root
// sys.ini (each installation's own settings) and kelvor.zip (the updater deletes a file of that
// name after installing), in any case.
// Throws update::Exception naming the path for a folder that cannot be read, is empty, holds a name
// that is not UTF-8, a symbolic link or anything but files and folders: the updater writes files and
// folders only.
MadePackage MakePackage(const std::filesystem::path& product_dir, const std::filesystem::path& package_file);

}  // namespace kelvor_sign
