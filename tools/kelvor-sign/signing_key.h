// The publisher's Ed25519 private key: made, stored as PEM (PKCS #8), and used to sign. The secret
// seed lives in libgcrypt's secure memory (locked, wiped when freed) for as long as the key exists.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "update/signature/ed25519.h"
#include "update/signature/gcrypt_handles.h"

namespace kelvor_sign {

class SigningKey {
 public:
  static SigningKey Generate();
  // Throws update::Exception naming source when pem holds no Ed25519 private key.
  static SigningKey FromPem(std::string_view pem, const std::string& source);

  // The key file's text; it holds the secret, so wipe it (Wipe in private_key_pem.h) once written.
  std::string ToPem() const;
  std::array<std::uint8_t, update::kEd25519PublicKeySize> PublicKey() const { return public_key_; }
  std::array<std::uint8_t, update::kEd25519SignatureSize> Sign(std::span<const std::uint8_t> message) const;

 private:
  explicit SigningKey(update::GcryptBytesPtr seed);
  update::GcryptBytesPtr seed_;
  std::array<std::uint8_t, update::kEd25519PublicKeySize> public_key_{};
};

}  // namespace kelvor_sign
