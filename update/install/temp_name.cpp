// See temp_name.h.
#include "update/install/temp_name.h"

#include <random>
#include <string>

#include "update/platform/platform.h"

namespace update {
namespace {

constexpr std::size_t kRandomLetters = 8;

}  // namespace

std::string RandomLetters() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string letters(kRandomLetters, ' ');
  for (char& c : letters) c = kAlphabet[pick(generator)];
  return letters;
}

bool IsTempName(std::string_view file_name) {
  const std::string_view prefix = kTempPrefix, suffix = kTempSuffix;
  return file_name.size() == prefix.size() + kRandomLetters + suffix.size() &&
         file_name.starts_with(prefix) && file_name.ends_with(suffix);
}

std::filesystem::path FreeTempName(const std::filesystem::path& directory) {
  while (true) {
    auto name = directory / (kTempPrefix + RandomLetters() + kTempSuffix);
    if (platform::StatusOf(name).kind == platform::PathKind::kNone) return name;
  }
}

}  // namespace update
