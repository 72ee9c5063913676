// All-or-nothing writing of the unpacked files: each file is first written to a temporary file
// beside its target and only moved into place when every one of them is complete. Until Commit,
// the destructor removes the temporary files and the directories this extraction created.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {

class StagedFiles {
 public:
  // Temporary files are named kTempPrefix + 8 letters or digits + kTempSuffix.
  static constexpr char kTempPrefix[] = ".kelvor-unpack-";
  static constexpr char kTempSuffix[] = ".tmp";

  struct Staged {
    std::filesystem::path temp;
    std::filesystem::path target;
    platform::File file;  // open for writing
  };

  StagedFiles() = default;
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  static bool IsTempName(std::string_view file_name);
  // Removes temporary files an interrupted extraction left in directory.
  static void RemoveStale(const std::filesystem::path& directory);

  // Creates directory with its missing parents, remembering the ones it made. A directory that
  // cannot be created is not reported: creating a file in it then fails with the system's reason.
  void CreateDirectories(const std::filesystem::path& directory);

  // A new temporary file beside target. Throws EFCreateError naming target when target is a
  // directory or the file cannot be created.
  Staged& Stage(const std::filesystem::path& target);

  // Moves every staged file onto its target in staging order, so a later one for the same target
  // wins. Targets are checked first; a move that still fails puts back every file already moved
  // and throws EFCreateError naming its target.
  void Commit();

 private:
  // One target during Commit: where its old file went, and whether the new one is in place.
  struct Placement {
    std::filesystem::path target;
    std::filesystem::path aside;  // empty when there was no old file
    bool placed = false;
  };
  static void Undo(const std::vector<Placement>& placements) noexcept;
  void RollBack() noexcept;

  std::vector<Staged> staged_;
  std::vector<std::filesystem::path> created_directories_;
  bool committed_ = false;
};

}  // namespace update
