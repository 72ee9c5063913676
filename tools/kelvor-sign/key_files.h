// The key files keygen writes: NAME holds the private key as PEM (PKCS #8), readable by its owner
// only; NAME.pub holds one line, the base64 of the raw 32-byte public key, which is exactly the
// text a build takes as UPDATER_PUBLISHER_KEY.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "tools/kelvor-sign/signing_key.h"
#include "update/signature/ed25519.h"

namespace kelvor_sign {

using PublicKeyBytes = std::array<std::uint8_t, update::kEd25519PublicKeySize>;

std::filesystem::path PublicKeyFile(const std::filesystem::path& private_key_file);

// Writes a fresh pair; refuses, writing nothing, when either file exists. Returns the public key text.
std::string WriteNewKeyPair(const std::filesystem::path& private_key_file);

SigningKey ReadSigningKey(const std::filesystem::path& private_key_file);
PublicKeyBytes ReadPublicKey(const std::filesystem::path& public_key_file);

}  // namespace kelvor_sign
