// See staged_files.h.
#include "update/install/staged_files.h"

#include <random>
#include <string>

#include "update/platform/platform.h"

namespace update {
namespace {

std::string RandomLetters() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string letters(8, ' ');
  for (char& c : letters) c = kAlphabet[pick(generator)];
  return letters;
}

std::filesystem::path DirectoryOf(const std::filesystem::path& file) {
  return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// A temporary name in directory that nothing uses yet.
std::filesystem::path FreeTempName(const std::filesystem::path& directory) {
  while (true) {
    auto name = directory / (StagedFiles::kTempPrefix + RandomLetters() + StagedFiles::kTempSuffix);
    if (!Exists(name)) return name;
  }
}

// Moves from onto to; a failure names the file the user knows, target.
void Move(const std::filesystem::path& from, const std::filesystem::path& to,
          const std::filesystem::path& target) {
  try {
    platform::ReplaceFile(from, to);
  } catch (const std::filesystem::filesystem_error& failure) {
    ThrowCannotCreate(target, failure.code().value());
  }
}

}  // namespace

StagedFiles::~StagedFiles() {
  if (!committed_) RollBack();
}

bool StagedFiles::IsTempName(std::string_view file_name) {
  const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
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
      created_directories_.push_back(partial);
    } else if (error) {
      return;
    }
  }
}

StagedFiles::Staged& StagedFiles::Stage(const std::filesystem::path& target) {
  if (platform::IsDirectory(target)) ThrowCannotCreate(target, platform::IsADirectoryError());
  const auto directory = DirectoryOf(target);
  for (int attempt = 0;; ++attempt) {
    auto temp = directory / (kTempPrefix + RandomLetters() + kTempSuffix);
    platform::File file = platform::OpenForWriting(temp, platform::CreateMode::kNew);
    if (file.valid()) {
      staged_.push_back({.temp = std::move(temp), .target = target, .file = std::move(file)});
      return staged_.back();
    }
    const int error = platform::LastError();
    if (!platform::IsAlreadyExistsError(error) || attempt == 100) ThrowCannotCreate(target, error);
  }
}

void StagedFiles::Commit() {
  // A target that turned into a directory (an entry a, then an entry a/b) would fail halfway.
  for (const auto& file : staged_) {
    if (platform::IsDirectory(file.target)) ThrowCannotCreate(file.target, platform::IsADirectoryError());
  }
  // Each existing target is first moved aside, so a move that fails halfway (on Windows, a file
  // another program holds open) can put every earlier one back: all files or none.
  std::vector<Placement> placements;
  try {
    for (auto& file : staged_) {
      file.file.Close();
      Placement& placement =
          placements.emplace_back(Placement{.target = file.target, .aside = {}, .placed = false});
      if (Exists(file.target)) {
        const auto aside = FreeTempName(DirectoryOf(file.target));
        Move(file.target, aside, file.target);
        placement.aside = aside;
      }
      Move(file.temp, file.target, file.target);
      placement.placed = true;
      file.temp.clear();
    }
  } catch (...) {
    Undo(placements);
    throw;
  }
  // An old file the system will not delete yet (a running program) stays under its temporary
  // name; the next extraction into that directory removes it.
  for (const auto& placement : placements) {
    std::error_code ignored;
    if (!placement.aside.empty()) std::filesystem::remove(placement.aside, ignored);
  }
  committed_ = true;
}

void StagedFiles::Undo(const std::vector<Placement>& placements) noexcept {
  for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
    std::error_code ignored;
    if (it->placed) std::filesystem::remove(it->target, ignored);
    if (it->aside.empty()) continue;
    try {
      platform::ReplaceFile(it->aside, it->target);
    } catch (const std::filesystem::filesystem_error&) {
      // Nothing more can be done; the old file keeps its temporary name.
    }
  }
}

void StagedFiles::RollBack() noexcept {
  for (auto& file : staged_) {
    file.file.Close();
    if (file.temp.empty()) continue;
    std::error_code ignored;
    std::filesystem::remove(file.temp, ignored);
  }
  // Deepest first; a directory that holds anything else stays.
  for (auto it = created_directories_.rbegin(); it != created_directories_.rend(); ++it) {
    std::error_code ignored;
    std::filesystem::remove(*it, ignored);
  }
}

}  // namespace update
