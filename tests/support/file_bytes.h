// Whole-file reads and writes for test fixtures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace testing_support {

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteFileText(const std::filesystem::path& file, std::string_view text);

}  // namespace testing_support
