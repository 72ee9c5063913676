// The full stop the default error display adds to a message that does not end in one (or in
// another character at or below it, such as "!" or "%").
#pragma once

#include <string>

namespace display {

// A message whose last character comes after "." (code above 0x2E) gets a full stop appended.
std::string WithFullStop(const std::string& message);

}  // namespace display
