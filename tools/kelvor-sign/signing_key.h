// The publisher's Ed25519 private key: made, stored as PEM (PKCS #8), and used to sign.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "update/ed25519.h"
#include "update/openssl_handles.h"

namespace kelvor_sign {

class SigningKey {
 public:
  static SigningKey Generate();
  // Throws update::Exception naming source when pem holds no Ed25519 private key.
  static SigningKey FromPem(std::string_view pem, const std::string& source);

  std::string ToPem() const;
  std::array<std::uint8_t, update::kEd25519PublicKeySize> PublicKey() const;
  std::array<std::uint8_t, update::kEd25519SignatureSize> Sign(std::span<const std::uint8_t> message) const;

 private:
  explicit SigningKey(update::EvpPkeyPtr key) : key_(std::move(key)) {}
  update::EvpPkeyPtr key_;
};

}  // namespace kelvor_sign
