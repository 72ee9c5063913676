// Reads sys.ini the way the Windows private-profile reader does, for the few rules the updater
// depends on. Hand-written because no library in the stack reads that dialect.
#include "update/run/settings.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "update/platform/platform.h"
#include "update/text/ascii.h"
#include "update/text/utf8.h"

namespace update {
namespace {

using text::Trim;

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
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
    // Section and key names compare without regard to case, in ASCII: that covers the names the
    // updater asks for, and bytes outside ASCII (valid UTF-8 or not) must match exactly.
    if (const auto name = SectionName(line)) {
      in_section = text::EqualsIgnoringCase(*name, section);
      continue;
    }
    if (!in_section) continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos || !text::EqualsIgnoringCase(Trim(line.substr(0, equals)), key))
      continue;
    // Cut after kMaxProfileValue characters, a UTF-8 sequence counting as one and never split.
    return std::string(text::Utf8Prefix(Unquote(Trim(line.substr(equals + 1))), kMaxProfileValue));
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
