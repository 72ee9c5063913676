// See package_signer.h.
#include "tools/kelvor-sign/package_signer.h"

#include <algorithm>
#include <iterator>

#include "tools/kelvor-sign/package_file.h"
#include "update/exceptions.h"
#include "update/signature/base64.h"
#include "update/signature/package_signature_format.h"

namespace kelvor_sign {
namespace {

using update::Exception;

constexpr std::uint8_t kCentralHeaderSignature[] = {'P', 'K', 1, 2};

// The end record, checked far enough that a cut or foreign file is not signed as a package.
update::EndRecord IntactEndRecord(std::span<const std::uint8_t> package, const std::string& name) {
  const auto record = update::FindEndRecord(package);
  if (!record) {
    throw Exception(QuotedPath(name) +
                    " is not a ZIP archive or is damaged: no end of central directory record at its end");
  }
  const std::uint64_t directory =
      update::ReadLittleEndian32(package, record->offset + update::kEndRecordDirectoryOffsetOffset);
  const std::uint64_t directory_size =
      update::ReadLittleEndian32(package, record->offset + update::kEndRecordDirectorySizeOffset);
  const bool has_entries =
      update::ReadLittleEndian16(package, record->offset + update::kEndRecordEntryCountOffset) > 0;
  const bool inside = directory + directory_size <= record->offset;
  if (!inside ||
      (has_entries && !std::equal(std::begin(kCentralHeaderSignature), std::end(kCentralHeaderSignature),
                                  package.begin() + static_cast<std::ptrdiff_t>(directory)))) {
    throw Exception(
        QuotedPath(name) +
        " is not a ZIP archive or is damaged: its central directory is not where its end record says");
  }
  return *record;
}

void Append(std::vector<std::uint8_t>& bytes, std::uint16_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::vector<std::uint8_t> SignPackage(std::span<const std::uint8_t> package, const SigningKey& key,
                                      const std::string& name, const std::optional<std::uint64_t>& release) {
  const update::EndRecord record = IntactEndRecord(package, name);
  if (!record.comment.empty() && !update::IsPackageSignatureComment(record.comment)) {
    throw Exception(QuotedPath(name) +
                    " has an archive comment, which the signature would replace; remove the comment first");
  }
  const auto archive = package.first(record.offset + update::kEndRecordCommentLengthOffset);
  std::vector<std::uint8_t> result(archive.begin(), archive.end());
  if (!release) {
    const std::string comment = update::PackageSignatureComment(key.Sign(archive));
    Append(result, static_cast<std::uint16_t>(comment.size()));
    result.insert(result.end(), comment.begin(), comment.end());
    return result;
  }
  // The comment length and the number are signed with the archive: all that comes before the
  // signature's own text.
  const std::string head = update::ReleaseSignatureCommentHead(*release);
  Append(result, static_cast<std::uint16_t>(head.size() + update::kSignatureTextSize));
  result.insert(result.end(), head.begin(), head.end());
  const std::string signature = update::Base64Encode(key.Sign(result));
  result.insert(result.end(), signature.begin(), signature.end());
  return result;
}

std::optional<std::uint64_t> VerifyPackage(std::span<const std::uint8_t> package,
                                           const PublicKeyBytes& public_key, const std::string& name) {
  const auto signature = update::ReadPackageSignature(package);
  if (!signature) throw Exception(QuotedPath(name) + " carries no signature");
  if (!update::Ed25519Verify(public_key, signature->signed_bytes, signature->signature)) {
    throw Exception(QuotedPath(name) + " is not signed by this key, or was changed after it was signed");
  }
  return signature->release;
}

}  // namespace kelvor_sign
