// Package bytes in, the publisher's signature read out of the archive comment as the download is
// checked, before anything else trusts it. The bytes sit in a buffer of exactly their size, so
// AddressSanitizer stops any read before or past them. Invariants: what is read covers a prefix of
// the package and the rest is one end record and a comment that runs to the end of the file; that
// comment is exactly what the signer writes for the signature and number read (one spelling each);
// the bytes signed end where the layout says, so neither version's pass for the other's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "update/signature/base64.h"
#include "update/signature/package_signature_format.h"

namespace {

std::string Text(std::span<const std::uint8_t> bytes) { return {bytes.begin(), bytes.end()}; }

// The comment the signer writes for this signature.
std::string SignerComment(const update::PackageSignature& read) {
  if (!read.release) return update::PackageSignatureComment(read.signature);
  return update::ReleaseSignatureCommentHead(*read.release) + update::Base64Encode(read.signature);
}

void CheckEndRecord(std::span<const std::uint8_t> package) {
  const auto record = update::FindEndRecord(package);
  if (!record) return;
  if (record->offset + update::kEndRecordSize + record->comment.size() != package.size() ||
      record->comment.data() != package.data() + record->offset + update::kEndRecordSize ||
      update::ReadLittleEndian16(package, record->offset + update::kEndRecordCommentLengthOffset) !=
          record->comment.size())
    fuzzing::Fail("the end record found does not end the file with its comment");
}

void CheckSignature(std::span<const std::uint8_t> package, const update::PackageSignature& read) {
  const auto record = update::FindEndRecord(package);
  if (!record) fuzzing::Fail("a signature was read from a file without an end record");
  if (read.signed_bytes.data() != package.data() || read.signed_bytes.size() >= package.size())
    fuzzing::Fail("the signed bytes are not a prefix of the package");
  // The search takes the last end record; the signature's must be that one, or its comment would
  // hold another.
  if (Text(record->comment) != SignerComment(read))
    fuzzing::Fail("the comment is not the one the signer writes for what was read");
  if (!update::IsPackageSignatureComment(record->comment)) fuzzing::Fail("a signature comment is not ours");
  const std::size_t signed_end = read.release ? package.size() - update::kSignatureTextSize
                                              : record->offset + update::kEndRecordCommentLengthOffset;
  if (read.signed_bytes.size() != signed_end)
    fuzzing::Fail("the signed bytes do not end where the layout says");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A buffer of exactly the input's size, whatever runs the target.
  const std::vector<std::uint8_t> bytes(data, data + size);
  const std::span<const std::uint8_t> package(bytes);
  CheckEndRecord(package);
  if (const auto read = update::ReadPackageSignature(package)) CheckSignature(package, *read);
  return 0;
}
