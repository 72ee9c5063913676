// The application title, derived from the executable's file name: the caption of every message
// box the program shows.
#pragma once

#include <string>

namespace display {

// The executable's file name (after its last separator) cut before its first ".", every
// character after the first in lower case. UTF-8 in and out.
std::string ApplicationTitle(const std::string& executable_path);

}  // namespace display
