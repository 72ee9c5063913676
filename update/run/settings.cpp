// Reads sys.ini the way the Windows private-profile reader does, for the few rules the updater
// depends on. Hand-written because no library in the stack reads that dialect.
#include "update/run/settings.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "update/platform/platform.h"

namespace update {
namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Section and key names compare without regard to case; ASCII folding covers the names the
// updater asks for, and bytes outside ASCII (valid UTF-8 or not) must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Cuts after kMaxProfileValue characters, counting a UTF-8 sequence as one and never splitting it.
std::string_view Cut(std::string_view value) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto byte = static_cast<unsigned char>(value[i]);
    const bool continuation = (byte & 0xC0) == 0x80;
    if (!continuation && ++characters > kMaxProfileValue) return value.substr(0, i);
  }
  return value;
}

// Returns the section name when line is a section header.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const auto close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

}  // namespace

std::string ReadProfileString(const std::filesystem::path& file, const std::string& section,
                              const std::string& key, const std::string& default_value) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return default_value;
  bool in_section = false;
  bool first_line = true;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = raw;
    if (first_line && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
    first_line = false;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (const auto name = SectionName(line)) {
      in_section = SameName(*name, section);
      continue;
    }
    if (!in_section) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || !SameName(Trim(line.substr(0, equals)), key)) continue;
    return std::string(Cut(Unquote(Trim(line.substr(equals + 1)))));
  }
  return default_value;
}

std::string ReadBaseDownLoadUrl() {
  // A path that cannot be found leaves the default, like a missing file.
  const auto executable = platform::TryExecutablePath();
  if (!executable) return kBaseUrlDefault;
  const auto file = executable->parent_path() / kSettingsFileName;
  if (auto value = platform::SystemProfileString(file, kSettingsSection, kBaseUrlKey, kBaseUrlDefault)) {
    return *value;
  }
  return ReadProfileString(file, kSettingsSection, kBaseUrlKey, kBaseUrlDefault);
}

}  // namespace update
