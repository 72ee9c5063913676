// Whole-file reads and writes for the signing tool: a package is rewritten in place through a
// temporary file and a rename, so it is either the old archive or the new one, never half of each.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace kelvor_sign {

// The file's name in quotation marks, as every message of the tool shows it.
std::string QuotedPath(const std::filesystem::path& file);

// Throws update::Exception "Cannot read ..." naming the file and the system's reason.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& file);

// Replaces the contents of an existing file, keeping its permission bits; a symbolic link is followed
// and stays a link. On failure the file is left as it was and no temporary file remains.
void ReplaceFileContents(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

// Replaces the file's contents as ReplaceFileContents when it exists; creates it with mode otherwise.
void WriteWholeFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode);

// Creates a new file with the given permission bits, refusing to replace one that exists.
void CreateNewFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes, unsigned mode);

}  // namespace kelvor_sign
