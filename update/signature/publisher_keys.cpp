// See publisher_keys.h.
#include "update/signature/publisher_keys.h"

#include <algorithm>

#include "update/signature/base64.h"

namespace update {

// Turns key text into raw keys, checking the base64, then the length, then the point, and giving
// the reason for the first failure. The list reader runs each space-separated piece through these
// checks.
DecodedPublisherKey DecodePublisherKey(std::string_view text) {
  const auto bytes = Base64Decode(text);
  if (!bytes) return {std::nullopt, "is not canonical base64"};
  if (bytes->size() != kEd25519PublicKeySize) return {std::nullopt, "does not decode to 32 bytes"};
  PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  if (!Ed25519KeyUsable(key)) return {std::nullopt, "is not a point on the Ed25519 curve"};
  return {key, {}};
}

std::vector<PublicKey> DecodePublisherKeys(std::string_view list) {
  std::vector<PublicKey> keys;
  while (!list.empty()) {
    // Without a further space, find returns npos and the minimum takes the whole rest.
    const std::size_t space = std::min(list.find(' '), list.size());
    if (const auto decoded = DecodePublisherKey(list.substr(0, space)); decoded.key)
      keys.push_back(*decoded.key);
    list.remove_prefix(std::min(space + 1, list.size()));
  }
  return keys;
}

}  // namespace update
