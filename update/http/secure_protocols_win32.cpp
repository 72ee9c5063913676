// See secure_protocols_win32.h.
#include "update/http/secure_protocols_win32.h"

namespace update {

std::optional<std::uint32_t> AskForNewerTls(const std::function<bool(std::uint32_t)>& offer) {
  // The wider set (0x2800) must come first: the first accepted offer returns, so TLS 1.3 would
  // otherwise go unasked.
  for (const std::uint32_t protocols : {kTls12 | kTls13, kTls12}) {
    if (offer(protocols)) return protocols;
  }
  return std::nullopt;
}

}  // namespace update
