// How long a test waits for another process (the program, a helper program, a server, the X
// server) to do what it waits for before calling that a failure: one generous bound for every such
// wait, in both builds. A process can take many seconds just to start on a busy machine, and more
// under wine in an emulator; a test that passes waits only as long as the event takes, so the bound
// costs nothing but in a failure. Waits that prove something does not happen are short and fixed
// where they are.
#pragma once

#include <chrono>

namespace testing_support {

inline constexpr std::chrono::seconds kWaitBound{120};

}  // namespace testing_support
