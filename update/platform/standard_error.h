// The process's standard error, where it has one: a Windows program of the window subsystem has
// none unless its starter handed one over.
#pragma once

#include <string>

namespace update::platform {

// Writes text whole, or as much as the stream takes; nothing when there is no stream.
void WriteStandardError(const std::string& text);

}  // namespace update::platform
