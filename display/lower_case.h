// Lower-casing one character as the system does it: the application title turns every character
// after its first to lower case with the system's own tables.
#pragma once

namespace display {

// c in lower case; characters without a lower-case form come back unchanged.
char32_t LowerCase(char32_t c);

}  // namespace display
