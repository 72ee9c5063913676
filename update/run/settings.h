// The settings file sys.ini beside the executable: read once per run, never written.
#pragma once

#include <filesystem>
#include <string>

namespace update {

inline constexpr char kSettingsFileName[] = "sys.ini";
inline constexpr char kSettingsSection[] = "system";
inline constexpr char kBaseUrlKey[] = "baseDownLoadUrl";
inline constexpr char kBaseUrlDefault[] = "1";
// The longest value a read hands back; longer values are cut to it.
inline constexpr std::size_t kMaxProfileValue = 2047;

// Reads one value with the syntax of the Windows private-profile reader (see settings.cpp).
// A missing file, section or key gives default_value.
std::string ReadProfileString(const std::filesystem::path& file, const std::string& section,
                              const std::string& key, const std::string& default_value);

// [system] baseDownLoadUrl from sys.ini in the executable's directory, default "1".
std::string ReadBaseDownLoadUrl();

}  // namespace update
