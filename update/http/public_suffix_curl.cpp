// Public suffixes from libpsl, the list libcurl's own cookie engine consults: Debian's latest
// list file when it is there, the one built into the library otherwise.
#include <libpsl.h>

#include <string>

#include "update/http/public_suffix.h"

namespace update {
namespace {

const psl_ctx_t* List() {
  // Never freed: the list lives as long as the process.
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

bool IsPublicSuffix(std::string_view domain) {
  if (domain.find('.') == std::string_view::npos) return true;
  const psl_ctx_t* list = List();
  // Without any list only the single-label rule holds.
  return list != nullptr && psl_is_public_suffix2(list, std::string(domain).c_str(), PSL_TYPE_ANY) != 0;
}

}  // namespace update
