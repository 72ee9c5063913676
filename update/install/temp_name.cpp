// See temp_name.h.
#include "update/install/temp_name.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "update/platform/platform.h"

namespace update {
namespace {

// IsTempName checks for exactly this length, so after a change here it no longer recognises files
// that a run with the old value left behind.
constexpr std::size_t kRandomLetters = 8;
constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789";

}  // namespace

std::string RandomLetters() {
  // Seeded once and shared by every call without a lock, so calls must not overlap on several
  // threads.
  static std::mt19937 generator{std::random_device{}()};
  // Both bounds are inclusive: 36 characters give indexes 0 to 35.
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string letters(kRandomLetters, ' ');
  for (char& c : letters) c = kAlphabet[pick(generator)];
  return letters;
}

bool IsTempName(std::string_view file_name) {
  const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
  // With 15 bytes of prefix and 4 of suffix, only a 27-byte name passes, so prefix and suffix
  // cannot overlap and the substr below stays in range.
  if (file_name.size() != prefix.size() + kRandomLetters + suffix.size() || !file_name.starts_with(prefix) ||
      !file_name.ends_with(suffix))
    return false;
  // Only letters RandomLetters gives: a separator or a ".." among them would make a name of the
  // journal's lead to another directory.
  return file_name.substr(prefix.size(), kRandomLetters).find_first_not_of(kAlphabet) ==
         std::string_view::npos;
}

void ForEachTempFileBelow(const std::filesystem::path& root, bool (*skip_folder)(std::string_view name),
                          const std::function<void(const std::filesystem::path&)>& visit) {
  // A stack of pending directories replaces recursion; root itself is never put to skip_folder.
  std::vector<std::filesystem::path> directories = {root};
  while (!directories.empty()) {
    const std::filesystem::path directory = std::move(directories.back());
    directories.pop_back();
    for (const auto& name : platform::TryListDirectory(directory)) {
      const std::u8string text = name.u8string();
      const std::string_view view(reinterpret_cast<const char*>(text.data()), text.size());
      const auto path = (directory / name).lexically_normal();
      // A link to a directory is no directory here: nothing behind a link is looked at.
      if (platform::StatusOf(path).kind == platform::PathKind::kDirectory) {
        // A directory is entered or skipped, never visited, even when its own name is a temporary
        // one.
        if (!skip_folder(view)) directories.push_back(path);
      } else if (IsTempName(view)) {
        visit(path);
      }
    }
  }
}

std::filesystem::path FreeTempName(const std::filesystem::path& directory) {
  while (true) {
    auto name = directory / (kTempPrefix + RandomLetters() + kTempSuffix);
    // The name is only looked up, not reserved: until the file is made, a second call could return
    // it again, which is why StagedFiles::Stage remembers the names it gave out.
    if (platform::StatusOf(name).kind == platform::PathKind::kNone) return name;
  }
}

}  // namespace update
