// See private_key_pem.h. Written here: libgcrypt reads no PKCS #8 or PEM, and for an Ed25519 key
// the structure has one fixed shape, so a byte comparison is the whole parse.
#include "tools/kelvor-sign/private_key_pem.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <vector>

#include "update/failure_texts.h"
#include "update/signature/base64.h"
#include "update/signature/gcrypt_library.h"

namespace kelvor_sign {
namespace {

constexpr std::string_view kBegin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END PRIVATE KEY-----";
// SEQUENCE { INTEGER 0, SEQUENCE { OID 1.3.101.112 (Ed25519) }, OCTET STRING { OCTET STRING (32) } }
constexpr std::array<std::uint8_t, 16> kHeader = {0x30, 0x2e, 0x02, 0x01, 0x00, 0x30, 0x05, 0x06,
                                                  0x03, 0x2b, 0x65, 0x70, 0x04, 0x22, 0x04, 0x20};
constexpr std::size_t kPemLineLength = 64;

// The lines of text without their ends; the last line may or may not end in one.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace

std::string PrivateKeyPem(std::span<const std::uint8_t, kSeedSize> seed) {
  std::vector<std::uint8_t> der;
  der.reserve(kHeader.size() + kSeedSize);
  der.assign(kHeader.begin(), kHeader.end());
  der.insert(der.end(), seed.begin(), seed.end());
  const WipeOnExit wipe_der(der);
  std::string body = update::Base64Encode(der);
  const WipeOnExit wipe_body(body);
  std::string pem;
  pem.reserve(kBegin.size() + body.size() + body.size() / kPemLineLength + kEnd.size() + 4);  // one buffer
  pem.append(kBegin);
  pem += '\n';
  for (std::size_t at = 0; at < body.size(); at += kPemLineLength) {
    pem.append(body, at, kPemLineLength);
    pem += '\n';
  }
  pem.append(kEnd);
  pem += '\n';
  return pem;
}

update::GcryptBytesPtr SeedFromPrivateKeyPem(std::string_view pem) {
  const std::vector<std::string_view> lines = Lines(pem);
  if (lines.size() < 3 || lines.front() != kBegin || lines.back() != kEnd) return nullptr;
  std::string body;
  body.reserve(pem.size());  // no reallocation leaves a copy of the secret behind
  const WipeOnExit wipe_body(body);
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) body.append(lines[i]);
  auto der = update::Base64Decode(body);
  if (!der) return nullptr;
  const WipeOnExit wipe_der(*der);
  update::GcryptBytesPtr seed;
  if (der->size() == kHeader.size() + kSeedSize && std::equal(kHeader.begin(), kHeader.end(), der->begin())) {
    update::InitializeGcrypt(update::GcryptMemory::kSecure);
    seed.reset(static_cast<unsigned char*>(gcry_malloc_secure(kSeedSize)));
    if (!seed) throw update::EOutOfMemory(update::kOutOfMemory);
    std::copy(der->begin() + kHeader.size(), der->end(), seed.get());
  }
  return seed;
}

void Wipe(std::string& text) { explicit_bzero(text.data(), text.size()); }
void Wipe(std::vector<std::uint8_t>& bytes) { explicit_bzero(bytes.data(), bytes.size()); }

}  // namespace kelvor_sign
