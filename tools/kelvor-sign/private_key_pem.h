// The private key file's text: PEM of the PKCS #8 structure for an Ed25519 key (RFC 8410), which
// for this key type is always the same 16-byte header followed by the 32-byte secret seed. Other
// tools read and write the same form, and key files made by earlier builds of kelvor-sign keep working.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "update/signature/gcrypt_handles.h"

namespace kelvor_sign {

inline constexpr std::size_t kSeedSize = 32;

// The PEM text of seed. The text holds the secret: wipe it once written.
std::string PrivateKeyPem(std::span<const std::uint8_t, kSeedSize> seed);

// The seed in secure memory, or null when pem is not exactly that form (another key type, a
// public key, encrypted or damaged text). Line ends may be LF or CRLF.
update::GcryptBytesPtr SeedFromPrivateKeyPem(std::string_view pem);

// Overwrites text that held a secret, in a way the compiler cannot leave out.
void Wipe(std::string& text);
void Wipe(std::vector<std::uint8_t>& bytes);

// Wipes a string or byte vector when the scope ends, however it ends.
template <typename Secret>
class WipeOnExit {
 public:
  explicit WipeOnExit(Secret& secret) : secret_(secret) {}
  ~WipeOnExit() { Wipe(secret_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  Secret& secret_;
};

}  // namespace kelvor_sign
