// Test programs whose tables also run under an 8-bit C library locale (tests/CMakeLists.txt names
// the locale in UPDATER_TEST_LOCALE) take it at start-up, as the Qt application takes the user's.
#pragma once

namespace testing_support {

// Sets every category of the C library's locale to UPDATER_TEST_LOCALE when that is set, and ends
// the program when the locale is missing or not 8-bit, so a run that is meant to prove something
// under it never passes in the C locale instead. Returns whether a locale was set.
bool AdoptEnvironmentLocale();

}  // namespace testing_support
