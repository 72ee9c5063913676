// See staged_files.h.
#include "update/staged_files.h"

#include <random>
#include <string>

#include "update/platform.h"

namespace update {
namespace {

// Writes files under random temporary names and moves them to their targets in one final pass.
// CreateDirectories prepares the path, Stage opens a temporary file for the caller to fill, and
// Commit does the moves. Unless Commit reached its end, the destructor deletes the temporary files
// not yet moved and the directories created here; targets already replaced stay replaced.
std::string RandomLetters() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  // sizeof counts the terminating zero: 37 for 36 characters, so the last index is 35.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string letters(8, ' ');
  for (char& c : letters) c = kAlphabet[pick(generator)];
  return letters;
}

}  // namespace

StagedFiles::~StagedFiles() {
  if (!committed_) RollBack();
}

bool StagedFiles::IsTempName(std::string_view file_name) {
  const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
  // The 8 has to match the length RandomLetters produces, or RemoveStale would miss leftover
  // files.
  return file_name.size() == prefix.size() + 8 + suffix.size() && file_name.starts_with(prefix) &&
         file_name.ends_with(suffix);
}

void StagedFiles::RemoveStale(const std::filesystem::path& directory) {
  std::error_code error;
  std::filesystem::directory_iterator it(directory, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (!IsTempName(it->path().filename().string())) continue;
    std::error_code ignored;
    if (!it->is_directory(ignored)) std::filesystem::remove(it->path(), ignored);
  }
}

void StagedFiles::CreateDirectories(const std::filesystem::path& directory) {
  std::filesystem::path partial;
  for (const auto& level : directory) {
    partial /= level;
    std::error_code error;
    if (std::filesystem::create_directory(partial, error)) {
      // Only levels that did not exist are recorded, so RollBack never tries to remove older ones:
      // with a present, a/b/c records a/b and a/b/c.
      created_directories_.push_back(partial);
    } else if (error) {
      return;
    }
  }
}

StagedFiles::Staged& StagedFiles::Stage(const std::filesystem::path& target) {
  if (platform::IsDirectory(target)) ThrowCannotCreate(target, platform::IsADirectoryError());
  // The temporary file sits beside its target; a bare file name has no parent path and uses the
  // current directory.
  const auto directory = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  for (int attempt = 0;; ++attempt) {
    auto temp = directory / (kTempPrefix + RandomLetters() + kTempSuffix);
    platform::File file = platform::OpenForWriting(temp, platform::CreateMode::kNew);
    if (file.valid()) {
      staged_.push_back({.temp = std::move(temp), .target = target, .file = std::move(file)});
      return staged_.back();
    }
    const int error = platform::LastError();
    // Only a name clash is worth another random name, up to 101 tries in all; other errors are
    // reported at once.
    if (!platform::IsAlreadyExistsError(error) || attempt == 100) ThrowCannotCreate(target, error);
  }
}

void StagedFiles::Commit() {
  // A target that turned into a directory (an entry a, then an entry a/b) would fail halfway.
  for (const auto& file : staged_) {
    if (platform::IsDirectory(file.target)) ThrowCannotCreate(file.target, platform::IsADirectoryError());
  }
  for (auto& file : staged_) {
    file.file.Close();
    try {
      platform::ReplaceFile(file.temp, file.target);
    } catch (const std::filesystem::filesystem_error& failure) {
      ThrowCannotCreate(file.target, failure.code().value());
    }
    // An empty temp marks the file as moved, which makes RollBack skip it if a later one fails.
    file.temp.clear();
  }
  committed_ = true;
}

void StagedFiles::RollBack() noexcept {
  for (auto& file : staged_) {
    file.file.Close();
    if (file.temp.empty()) continue;
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of this noexcept function,
    // and the loop goes on.
    std::filesystem::remove(file.temp, ignored);
  }
  // Deepest first; a directory that holds anything else stays.
  for (auto it = created_directories_.rbegin(); it != created_directories_.rend(); ++it) {
    std::error_code ignored;
    std::filesystem::remove(*it, ignored);
  }
}

}  // namespace update
