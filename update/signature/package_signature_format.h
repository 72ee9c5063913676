// Where a package carries its publisher's signature: the archive comment of the ZIP end of central
// directory record holds "kelvor-sig-v1:" and the base64 of the 64-byte Ed25519 signature. The signed
// bytes are the whole file up to, not including, the record's comment-length field, so every ZIP
// tool still opens a signed package and signing changes nothing but the comment.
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
// The tag and the padded base64 of the signature.
inline constexpr std::size_t kSignatureCommentSize =
    kSignatureCommentTag.size() + 4 * ((kEd25519SignatureSize + 2) / 3);

// ZIP end of central directory record: fixed part and the fields read here.
inline constexpr std::size_t kEndRecordSize = 22;
inline constexpr std::size_t kEndRecordEntryCountOffset = 10;
inline constexpr std::size_t kEndRecordDirectorySizeOffset = 12;
inline constexpr std::size_t kEndRecordDirectoryOffsetOffset = 16;
inline constexpr std::size_t kEndRecordCommentLengthOffset = 20;

struct PackageSignature {
  std::span<const std::uint8_t> signed_bytes;
  std::array<std::uint8_t, kEd25519SignatureSize> signature;
};

// The signature a package carries and the bytes it covers, or nullopt when the file does not end in
// exactly this layout (no end record there, a comment of another shape, bytes after the comment).
std::optional<PackageSignature> ReadPackageSignature(std::span<const std::uint8_t> package);

// The archive comment that carries signature.
std::string PackageSignatureComment(std::span<const std::uint8_t, kEd25519SignatureSize> signature);

// Whether an archive comment is one of ours, well-formed or not (a signature to be replaced).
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
