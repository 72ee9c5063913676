// Bytes in, standing as the release record of an install directory, read as the installation reads
// it before it takes a package. Invariants: the record reads as one number whose record is exactly
// these bytes, or is refused as damaged, and then no number's record is these bytes.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/scratch_dir.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/release_record.h"
#include "update/platform/file_io.h"

namespace {

// The number whose record text is exactly text, found without the reader's code: from the text
// between the record's first line and its last line feed.
std::optional<std::uint64_t> NumberWritingExactly(const std::string& text) {
  const std::string head = update::ReleaseRecordText(0);
  const std::string_view header = std::string_view(head).substr(0, head.size() - 2);
  if (!text.starts_with(header) || text.size() < header.size() + 2) return std::nullopt;
  const char* first = text.data() + header.size();
  const char* last = text.data() + text.size() - 1;
  std::uint64_t number = 0;
  if (std::from_chars(first, last, number).ptr != last) return std::nullopt;
  if (update::ReleaseRecordText(number) != text) return std::nullopt;
  return number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = fuzzing::InstallDirectory();
  const auto record = update::ReleaseRecordPath(root);
  fuzzing::WriteBytes(record, data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto expected = NumberWritingExactly(text);
  std::optional<std::uint64_t> read;
  try {
    read = update::ReadReleaseRecord(root);
  } catch (const update::Exception& refused) {
    if (refused.Message() != update::DamagedReleaseRecordMessage(update::FullPath(record)))
      fuzzing::Fail("a record was refused with another message than a damaged record's");
    if (expected) fuzzing::Fail("a record written for a number was refused");
    return 0;
  }
  if (!read) fuzzing::Fail("a record at its place read as none");
  if (update::ReleaseRecordText(*read) != text) fuzzing::Fail("a record read as a number it does not write");
  return 0;
}
