// See package_signature_format.h.
#include "update/signature/package_signature_format.h"

#include <algorithm>

#include "update/signature/base64.h"

namespace update {
namespace {

constexpr std::array<std::uint8_t, 4> kEndRecordSignature = {'P', 'K', 5, 6};
constexpr std::size_t kMaxCommentSize = 65535;

bool HasEndRecordSignature(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return std::equal(kEndRecordSignature.begin(), kEndRecordSignature.end(), bytes.begin() + offset);
}

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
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
  // The layout is fixed, so the record sits at a known distance from the end; no search is needed.
  if (package.size() < kEndRecordSize + kSignatureCommentSize) return std::nullopt;
  const std::size_t record = package.size() - kSignatureCommentSize - kEndRecordSize;
  if (!HasEndRecordSignature(package, record)) return std::nullopt;
  if (ReadLittleEndian16(package, record + kEndRecordCommentLengthOffset) != kSignatureCommentSize) {
    return std::nullopt;
  }
  const std::string_view comment = AsText(package.last(kSignatureCommentSize));
  if (!comment.starts_with(kSignatureCommentTag)) return std::nullopt;
  const auto signature = Base64Decode(comment.substr(kSignatureCommentTag.size()));
  if (!signature || signature->size() != kEd25519SignatureSize) return std::nullopt;

  PackageSignature result{package.first(record + kEndRecordCommentLengthOffset), {}};
  std::copy(signature->begin(), signature->end(), result.signature.begin());
  return result;
}

std::string PackageSignatureComment(std::span<const std::uint8_t, kEd25519SignatureSize> signature) {
  return std::string(kSignatureCommentTag) + Base64Encode(signature);
}

bool IsPackageSignatureComment(std::span<const std::uint8_t> comment) {
  return AsText(comment).starts_with(kSignatureCommentTag);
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
