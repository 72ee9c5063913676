// See signing_key.h. OpenSSL's own error texts are left out of messages: they add nothing a user
// can act on, and nothing of the key may leak through them.
#include "tools/kelvor-sign/signing_key.h"

#include <openssl/pem.h>

#include <utility>

#include "update/exceptions.h"

namespace kelvor_sign {

using update::Exception;

SigningKey SigningKey::Generate() {
  update::EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* key = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1) {
    throw Exception("Cannot generate an Ed25519 key");
  }
  return SigningKey(update::EvpPkeyPtr(key));
}

SigningKey SigningKey::FromPem(std::string_view pem, const std::string& source) {
  update::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) throw update::EOutOfMemory(update::kOutOfMemory);
  update::EvpPkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    throw Exception("\"" + source +
                    "\" is not an Ed25519 private key (give the file keygen wrote, not NAME.pub)");
  }
  return SigningKey(std::move(key));
}

std::string SigningKey::ToPem() const {
  update::BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio || PEM_write_bio_PrivateKey(bio.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw Exception("Cannot encode the private key");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::array<std::uint8_t, update::kEd25519PublicKeySize> SigningKey::PublicKey() const {
  std::array<std::uint8_t, update::kEd25519PublicKeySize> public_key{};
  std::size_t size = public_key.size();
  if (EVP_PKEY_get_raw_public_key(key_.get(), public_key.data(), &size) != 1 || size != public_key.size()) {
    throw Exception("Cannot derive the public key");
  }
  return public_key;
}

std::array<std::uint8_t, update::kEd25519SignatureSize> SigningKey::Sign(
    std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, update::kEd25519SignatureSize> signature{};
  std::size_t size = signature.size();
  update::EvpMdCtxPtr context(EVP_MD_CTX_new());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1 ||
      size != signature.size()) {
    throw Exception("Cannot sign");
  }
  return signature;
}

}  // namespace kelvor_sign
