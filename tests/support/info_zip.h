// Builds test packages with Info-ZIP's zip, so archives come from a writer other than our own code.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

struct ZipSource {
  std::string name;  // relative path inside the archive
  std::string content;
};

// Writes the files under work_dir/content and zips them (recursively, no extra attributes) into
// work_dir/archive_name. Returns the archive's path; throws when zip fails.
std::filesystem::path InfoZip(const std::filesystem::path& work_dir, const std::string& archive_name,
                              const std::vector<ZipSource>& files);

}  // namespace testing_support
