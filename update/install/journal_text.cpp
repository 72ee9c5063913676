// See journal_text.h.
#include "update/install/journal_text.h"

#include <algorithm>

#include "update/install/temp_name.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"

namespace update {
std::string GenericUtf8(const std::filesystem::path& path) {
  // generic_u8string gives char8_t units, which std::string does not take directly, so the bytes
  // are copied over one by one, unchanged.
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

std::vector<std::string_view> SplitText(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  // Text without a separator, even empty text, still gives one part. "a//b" split at '/' gives
  // "a", "" and "b". The parts are views into the caller's buffer, which must outlive them.
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

std::optional<std::vector<std::string_view>> RecordLines(std::string_view text,
                                                         const std::vector<std::string_view>& headers) {
  // The last line break goes before the split, or an empty part would follow "end" and fail the
  // check of the last line.
  if (!text.ends_with("\n")) return std::nullopt;
  text.remove_suffix(1);
  auto lines = SplitText(text, '\n');
  // Fewer than two lines cannot hold both header and "end"; past this check the header remains
  // after the pop, so callers may loop from index 1.
  if (lines.size() < 2 || std::find(headers.begin(), headers.end(), lines.front()) == headers.end() ||
      lines.back() != kRecordEnd) {
    return std::nullopt;
  }
  lines.pop_back();
  return lines;
}

std::optional<std::string> ReadRecordFile(const std::filesystem::path& file, std::uint64_t most) {
  const ReadOnlyFile opened(file, /*through_link=*/false);
  if (opened.Size() > most) return std::nullopt;
  std::string text(static_cast<std::size_t>(opened.Size()), '\0');
  // Cut to what was really read, so that a short read leaves no zero bytes at the end.
  text.resize(opened.ReadAt(0, text.data(), text.size()));
  return text;
}

void WriteRecordFile(const std::filesystem::path& root, const std::filesystem::path& record,
                     std::string_view text, bool durable) {
  const auto temp = FreeTempName(root);
  platform::File file = platform::CreateNew(temp, record);
  try {
    platform::Write(file, text.data(), text.size());
    file.Close();
    // Content before name: otherwise a power cut could leave the record's name on a file whose
    // bytes never reached the disk.
    if (durable) platform::Flush({temp});
    platform::Rename(temp, record, record);
  } catch (...) {
    file = platform::File();
    platform::TryRemoveFile(temp);
    throw;
  }
  if (durable) platform::Flush({root});
}

}  // namespace update
