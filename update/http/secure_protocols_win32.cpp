// See secure_protocols_win32.h.
#include "update/http/secure_protocols_win32.h"

namespace update {

std::optional<std::uint32_t> AskForNewerTls(const std::function<std::optional<std::uint32_t>()>& defaults,
                                            const std::function<bool(std::uint32_t)>& offer) {
  const std::uint32_t base = defaults().value_or(kDocumentedDefaults);
  for (const std::uint32_t newer : {kTls12 | kTls13, kTls12}) {
    if (offer(base | newer)) return base | newer;
  }
  return std::nullopt;
}

}  // namespace update
