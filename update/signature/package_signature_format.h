// Where a package carries its publisher's signature: in the archive comment of the ZIP end of
// central directory record, in one of two versions.
// - "kelvor-sig-v1:" and the base64 of the 64-byte Ed25519 signature, over the whole file up to,
//   not including, the record's comment-length field.
// - "kelvor-sig-v2:", the release number in decimal, ":" and the base64 of the signature, over every
//   byte of the file before that base64: the archive, the comment length and the number, so the
//   number cannot be changed without voiding the signature.
// Every ZIP tool still opens a signed package, and signing changes nothing but the comment. Neither
// version's signed bytes can pass for the other's. Those of the first end with the first 20 bytes of
// an end record, so 20 bytes before their end stands "PK\5\6". Those of the second end with the tag,
// the number and ":", after a comment length of 104 to 123 (the comment's own size): 20 bytes
// before their end stands the comment's printable text, or the bytes of that length (0x68 to 0x7b,
// then 0), never "PK\5\6".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "update/signature/ed25519.h"

namespace update {

inline constexpr std::string_view kSignatureCommentTag = "kelvor-sig-v1:";
inline constexpr std::string_view kReleaseSignatureCommentTag = "kelvor-sig-v2:";
// The padded base64 of the signature, which ends the comment in both versions.
inline constexpr std::size_t kSignatureTextSize = 4 * ((kEd25519SignatureSize + 2) / 3);
// The first version's comment: the tag and the signature.
inline constexpr std::size_t kSignatureCommentSize = kSignatureCommentTag.size() + kSignatureTextSize;

// ZIP end of central directory record: fixed part and the fields read here.
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kEndRecordEntryCountOffset = 10;
inline constexpr std::size_t kEndRecordDirectorySizeOffset = 12;
inline constexpr std::size_t kEndRecordDirectoryOffsetOffset = 16;
inline constexpr std::size_t kEndRecordCommentLengthOffset = 20;

struct PackageSignature {
  std::span<const std::uint8_t> signed_bytes;
  std::array<std::uint8_t, kEd25519SignatureSize> signature;
  // The release number under the signature; none in a signature of the first version.
  std::optional<std::uint64_t> release;
};

// The signature a package carries and the bytes it covers, or nullopt when the file does not end in
// exactly one of these layouts (no end record there, a comment of another shape, a number in another
// spelling than release_number.h's, bytes after the comment).
std::optional<PackageSignature> ReadPackageSignature(std::span<const std::uint8_t> package);

// The first version's archive comment that carries signature.
std::string PackageSignatureComment(std::span<const std::uint8_t, kEd25519SignatureSize> signature);

// The second version's comment up to its signature: the tag, the number and ":". These bytes are
// signed with the archive; the base64 of the signature follows them.
std::string ReleaseSignatureCommentHead(std::uint64_t release);

// Whether an archive comment is one of ours, of either version, well-formed or not (a signature to
// be replaced).
bool IsPackageSignatureComment(std::span<const std::uint8_t> comment);

// The end record whose comment runs exactly to the end of the file, searched backwards over the
// last 22 + 65,535 bytes; nullopt when there is none.
struct EndRecord {
  std::size_t offset;
  std::span<const std::uint8_t> comment;
};
std::optional<EndRecord> FindEndRecord(std::span<const std::uint8_t> archive);

std::uint16_t ReadLittleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset);
std::uint32_t ReadLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset);

}  // namespace update
