// The process's standard error, where it has one: a Windows program of the window subsystem has
// none unless its starter handed one over.
#pragma once

#include <string>

namespace update::platform {

// Writes text whole, or as much as the stream takes; nothing when there is no stream. A stream
// whose reader has gone loses the text and never ends the process.
void WriteStandardError(const std::string& text);

// Makes sure the three standard streams are open, on the null device where the starter closed
// one: otherwise the first file or socket the program opens would take its number, and the
// outcome line would be written into it. Called first thing in main.
void KeepStandardStreamsOpen();

}  // namespace update::platform
