// Texts every front-end derives the same way: the application title that captions message boxes,
// and the full stop the default error display adds.
#pragma once

#include <string>

namespace display {

// The executable's file name (after its last separator) cut before its first ".", every
// character after the first in lower case. UTF-8 in and out.
std::string ApplicationTitle(const std::string& executable_path);

// A message whose last character comes after "." (code above 0x2E) gets a full stop appended.
std::string WithFullStop(const std::string& message);

}  // namespace display
