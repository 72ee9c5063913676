// The text both records of the installation are written in (the commit's journal, the directories
// it made): UTF-8 lines, paths relative to the install directory with "/" between levels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace update {

inline constexpr std::string_view kRecordEnd = "end";

// A path as UTF-8 text, "/" between its levels.
std::string GenericUtf8(const std::filesystem::path& path);

// The parts of text between separators: one more than it holds separators.
std::vector<std::string_view> SplitText(std::string_view text, char separator);

// The lines of a record written as a header line, lines, and "end", each ended by a line break;
// nothing when text is not one, or its header is none of headers. The header is the first line.
std::optional<std::vector<std::string_view>> RecordLines(std::string_view text,
                                                         const std::vector<std::string_view>& headers);

// The whole text of file, read without following a link at its name; nothing when it is larger
// than most bytes. Throws EFOpenError "Cannot open file ..." when it cannot be read.
std::optional<std::string> ReadRecordFile(const std::filesystem::path& file, std::uint64_t most);

// Puts text at record (a file in root) whole or not at all: written to a free temporary name in
// root, then renamed into place. durable: the temporary file is flushed before the rename, and root
// after it. Throws the failure, with the temporary file removed.
void WriteRecordFile(const std::filesystem::path& root, const std::filesystem::path& record,
                     std::string_view text, bool durable);

}  // namespace update
