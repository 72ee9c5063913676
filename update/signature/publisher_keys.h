// The publisher's public keys as a build carries them: each the one-line text of a kelvor-sign
// NAME.pub (the canonical base64 of a raw 32-byte Ed25519 public key), several separated by single
// spaces. The build's configure step, the updater and kelvor-sign all read them with these rules.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "update/signature/ed25519.h"

namespace update {

using PublicKey = std::array<std::uint8_t, kEd25519PublicKeySize>;

// One key's text read: the key, or why the text names none.
struct DecodedPublisherKey {
  std::optional<PublicKey> key;
  std::string_view fault;  // empty when key holds one
};
DecodedPublisherKey DecodePublisherKey(std::string_view text);

// The keys of a list that decode. One that does not is left out rather than taking the others with
// it: the build refuses such a list, so only a build made around that check carries one.
std::vector<PublicKey> DecodePublisherKeys(std::string_view list);

}  // namespace update
