// See release_record.h.
#include "update/install/release_record.h"

#include <string_view>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/journal_text.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"
#include "update/signature/release_number.h"

namespace update {
namespace {

constexpr std::string_view kHeader = "kelvor release record 1\n";
// The header and the longest number with its line feed.
constexpr std::size_t kMostRecordSize = kHeader.size() + 21;

// Takes exactly what ReleaseRecordText writes: for release 42, removing the header leaves "42" and
// a line feed, and ParseReleaseNumber gets "42".
std::optional<std::uint64_t> Parse(std::string_view text) {
  if (!text.starts_with(kHeader)) return std::nullopt;
  text.remove_prefix(kHeader.size());
  // The header alone ends in a line feed too: the number's own must follow it.
  if (!text.ends_with('\n')) return std::nullopt;
  text.remove_suffix(1);
  return ParseReleaseNumber(text);
}

}  // namespace

std::filesystem::path ReleaseRecordPath(const std::filesystem::path& root) {
  return (root / kReleaseRecordName).lexically_normal();
}

std::string ReleaseRecordText(std::uint64_t release) {
  return std::string(kHeader) + std::to_string(release) + "\n";
}

std::optional<std::uint64_t> ReadReleaseRecord(const std::filesystem::path& root) {
  const auto record = ReleaseRecordPath(root);
  const platform::PathKind kind = platform::StatusOf(record).kind;
  // Only a missing record may give nothing, since RefuseOlderRelease then lets every release
  // through; a damaged one must throw instead, or spoiling the record would lift the check.
  if (kind == platform::PathKind::kNone) return std::nullopt;
  const auto damaged = [&record] { return EFOpenError(DamagedReleaseRecordMessage(FullPath(record))); };
  if (kind != platform::PathKind::kFile) throw damaged();
  // The limit is 45 bytes, 24 of header and 21 for the number's line; a larger file gives no text
  // and so counts as damaged.
  const auto text = ReadRecordFile(record, kMostRecordSize);
  const auto release = text ? Parse(*text) : std::nullopt;
  if (!release) throw damaged();
  return release;
}

void RefuseOlderRelease(const std::optional<std::uint64_t>& release, const std::filesystem::path& root) {
  const auto recorded = ReadReleaseRecord(root);
  // An equal release passes, so the same package can be installed again: with 7 recorded, 6 or no
  // number is refused, 7 and 8 are taken. The test for no number must come before release is
  // dereferenced.
  if (recorded && (!release || *release < *recorded)) throw Exception(kOlderPackageMessage);
}

}  // namespace update
