// POSIX implementation of platform.h.
#include "update/platform.h"

namespace update::platform {

OsVersion CurrentOsVersion() { return {}; }

}  // namespace update::platform
