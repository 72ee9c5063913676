// Bytes in, standing as the record of made directories a killed run left in an install directory,
// read as the next run reads it to sweep the empty ones. The install directory (a relative path, as
// the program names it) holds two empty directories one inside the other, another empty one, one
// with a file, and a link to a directory outside that holds an empty one. Invariants: the record is
// gone afterwards; nothing outside the install directory, no file and no link is removed; a
// directory goes only when a line of the record names it as the writer spells it; and when the
// record is one the writer makes, every empty directory it names goes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "update/install/journal_text.h"
#include "update/install/made_directories.h"

namespace fs = std::filesystem;

namespace {

constexpr char kRecordName[] = ".kelvor-made-directories";
// The directories the record may name, each after its parent, as the writer spells them.
const std::vector<std::string> kEmptyDirectories = {"a", "a/b", "keep"};

// The install directory made afresh, and the directory outside it that a link inside leads to.
void MakeTree(const fs::path& root, const fs::path& outside) {
  for (const auto& entry : fs::directory_iterator(root)) fs::remove_all(entry.path());
  fs::remove_all(outside);
  fs::create_directories(outside / "inner");
  fs::create_directories(root / "a" / "b");
  fs::create_directories(root / "keep");
  fs::create_directories(root / "full");
  fuzzing::WriteBytes(root / "full" / "file", nullptr, 0);
  fs::create_directory_symlink(outside, root / "link");
}

// The lines of a record the writer makes of lines; nothing when text is not one.
std::vector<std::string_view> WrittenLines(std::string_view text) {
  const auto lines = update::RecordLines(text, {"kelvor made directories 1"});
  if (!lines) return {};
  return {lines->begin() + 1, lines->end()};
}

bool Names(std::string_view text, const std::string& directory) {
  return text.find("\n" + directory + "\n") != std::string_view::npos;
}

void CheckKept(const fs::path& root, const fs::path& outside) {
  if (fs::exists(fs::symlink_status(root / kRecordName))) fuzzing::Fail("the record stays after the sweep");
  if (!fs::is_directory(outside / "inner") || !fs::is_regular_file(root / "full" / "file") ||
      !fs::is_symlink(root / "link"))
    fuzzing::Fail("the sweep removed a file, a link or something outside the install directory");
}

// Each empty directory named goes, deepest first, once nothing is left in it.
void CheckRemoved(const fs::path& root, std::string_view text) {
  const auto written = WrittenLines(text);
  const bool whole =
      !written.empty() && std::all_of(written.begin(), written.end(), [](std::string_view line) {
        return std::find(kEmptyDirectories.begin(), kEmptyDirectories.end(), line) != kEmptyDirectories.end();
      });
  for (const auto& directory : kEmptyDirectories) {
    const bool gone = !fs::exists(fs::symlink_status(root / directory));
    if (gone && !Names(text, directory))
      fuzzing::Fail("the sweep removed a directory the record does not name");
    const bool named = std::find(written.begin(), written.end(), directory) != written.end();
    // "a" empties only when "a/b" went before it: named after it, as the sweep goes deepest first.
    const auto first_a = std::find(written.begin(), written.end(), "a");
    const bool empties = directory != "a" || std::find(first_a, written.end(), "a/b") != written.end();
    if (whole && named && empties && !gone) fuzzing::Fail("an empty directory the record names stays");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& root = fuzzing::InstallDirectory();
  const fs::path outside = fuzzing::ScratchDir() / "outside";
  MakeTree(root, outside);
  fuzzing::WriteBytes(root / kRecordName, data, size);
  update::RemoveEmptyMadeDirectories(root);
  CheckKept(root, outside);
  CheckRemoved(root, std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
