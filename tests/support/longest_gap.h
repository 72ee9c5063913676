// The longest stretch without an event handled, from a wait's start to its end: what the window's
// answering tests of both front-ends measure while the commit pauses.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace testing_support {

template <class Clock>
std::chrono::milliseconds LongestGap(typename Clock::time_point started,
                                     const std::vector<typename Clock::time_point>& handled,
                                     typename Clock::time_point ended) {
  typename Clock::duration longest = ended - started;
  if (!handled.empty()) {
    longest = handled.front() - started;
    for (std::size_t i = 1; i < handled.size(); ++i) longest = std::max(longest, handled[i] - handled[i - 1]);
    longest = std::max(longest, ended - handled.back());
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

}  // namespace testing_support
