// The Windows build has no public suffix list: only single-label names ("com", "local") count.
#include "update/http/public_suffix.h"

namespace update {

bool IsPublicSuffix(std::string_view domain) { return domain.find('.') == std::string_view::npos; }

}  // namespace update
