// See package_signature_format.h.
#include "update/signature/package_signature_format.h"

#include <algorithm>

#include "update/signature/base64.h"
#include "update/signature/release_number.h"
#include "update/text/ascii.h"

namespace update {
namespace {

constexpr std::array<std::uint8_t, 4> kEndRecordSignature = {'P', 'K', 5, 6};
constexpr std::size_t kMaxCommentSize = 65535;
// Digits of the largest release number, 18446744073709551615.
constexpr std::size_t kMostReleaseDigits = 20;

bool HasEndRecordSignature(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::equal(kEndRecordSignature.begin(), kEndRecordSignature.end(), bytes.begin() + offset);
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The end record right before a comment that starts at comment_start and runs to the end of the
// file: its signature there, and its comment length saying exactly that.
bool EndRecordBefore(std::span<const std::uint8_t> package, std::size_t comment_start) {
  if (comment_start < kEndRecordSize) return false;
  const std::size_t record = comment_start - kEndRecordSize;
  return HasEndRecordSignature(package, record) &&
         ReadLittleEndian16(package, record + kEndRecordCommentLengthOffset) ==
             package.size() - comment_start;
}

// The signature whose base64 ends the file.
std::optional<PackageSignature> SignatureAtTheEnd(std::span<const std::uint8_t> package,
                                                  std::size_t signed_size) {
  const auto signature = Base64Decode(AsText(package.last(kSignatureTextSize)));
  if (!signature || signature->size() != kEd25519SignatureSize) return std::nullopt;
  PackageSignature result{package.first(signed_size), {}, std::nullopt};
  std::copy(signature->begin(), signature->end(), result.signature.begin());
  return result;
}

std::optional<PackageSignature> ReadFirstVersion(std::span<const std::uint8_t> package) {
  // The layout is fixed, so the record sits at a known distance from the end; no search is needed.
  if (package.size() < kEndRecordSize + kSignatureCommentSize) return std::nullopt;
  const std::size_t comment = package.size() - kSignatureCommentSize;
  if (!EndRecordBefore(package, comment)) return std::nullopt;
  if (!AsText(package.subspan(comment)).starts_with(kSignatureCommentTag)) return std::nullopt;
  return SignatureAtTheEnd(package, comment - kEndRecordSize + kEndRecordCommentLengthOffset);
}

// Read from the end: the signature, ":", the number, the tag, and the end record they follow.
std::optional<PackageSignature> ReadReleaseVersion(std::span<const std::uint8_t> package) {
  const std::size_t tag_size = kReleaseSignatureCommentTag.size();
  if (package.size() < kEndRecordSize + tag_size + 2 + kSignatureTextSize) return std::nullopt;
  const std::size_t colon = package.size() - kSignatureTextSize - 1;
  if (package[colon] != ':') return std::nullopt;
  std::size_t number = colon;
  // One digit more than any number has is enough to refuse it; a longer run is not read.
  while (number > 0 && colon - number <= kMostReleaseDigits &&
         text::IsDigit(static_cast<char>(package[number - 1])))
    --number;
  if (number < tag_size) return std::nullopt;
  const std::size_t comment = number - tag_size;
  if (AsText(package.subspan(comment, tag_size)) != kReleaseSignatureCommentTag) return std::nullopt;
  if (!EndRecordBefore(package, comment)) return std::nullopt;
  const auto release = ParseReleaseNumber(AsText(package.subspan(number, colon - number)));
  if (!release) return std::nullopt;
  auto result = SignatureAtTheEnd(package, colon + 1);
  if (result) result->release = release;
  return result;
}

}  // namespace

std::uint16_t ReadLittleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t ReadLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(ReadLittleEndian16(bytes, offset)) |
         static_cast<std::uint32_t>(ReadLittleEndian16(bytes, offset + 2)) << 16;
}

std::optional<PackageSignature> ReadPackageSignature(std::span<const std::uint8_t> package) {
  if (auto signature = ReadReleaseVersion(package)) return signature;
  return ReadFirstVersion(package);
}

std::string PackageSignatureComment(std::span<const std::uint8_t, kEd25519SignatureSize> signature) {
  return std::string(kSignatureCommentTag) + Base64Encode(signature);
}

std::string ReleaseSignatureCommentHead(std::uint64_t release) {
  return std::string(kReleaseSignatureCommentTag) + std::to_string(release) + ":";
}

bool IsPackageSignatureComment(std::span<const std::uint8_t> comment) {
  return AsText(comment).starts_with(kSignatureCommentTag) ||
         AsText(comment).starts_with(kReleaseSignatureCommentTag);
}

std::optional<EndRecord> FindEndRecord(std::span<const std::uint8_t> archive) {
  if (archive.size() < kEndRecordSize) return std::nullopt;
  const std::size_t last = archive.size() - kEndRecordSize;
  const std::size_t first = last > kMaxCommentSize ? last - kMaxCommentSize : 0;
  for (std::size_t offset = last + 1; offset-- > first;) {
    if (!HasEndRecordSignature(archive, offset)) continue;
    const std::size_t comment_size = ReadLittleEndian16(archive, offset + kEndRecordCommentLengthOffset);
    if (offset + kEndRecordSize + comment_size == archive.size()) {
      return EndRecord{offset, archive.subspan(offset + kEndRecordSize)};
    }
  }
  return std::nullopt;
}

}  // namespace update
