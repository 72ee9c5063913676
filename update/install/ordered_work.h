// Work items done by several threads at once with the outcome of doing them one after the other:
// items are handed out in order, and of the items that fail, the first in that order is the
// failure reported, whichever thread met it and whenever. Once one has failed, no later item is
// handed out, and those under way can tell that they no longer count.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <optional>
#include <vector>

namespace update {

class OrderedWork {
 public:
  explicit OrderedWork(std::size_t count);

  // The next item to do; none once every item is handed out or an earlier one has failed.
  std::optional<std::size_t> Next();
  // Records item's failure. Each item is failed at most once, by the thread doing it.
  void Fail(std::size_t item, std::exception_ptr failure);
  // Whether an item before this one has failed: finishing it would change nothing.
  bool Moot(std::size_t item) const;
  // Rethrows the first failure in order, if there was one. Only once no thread works any more.
  void RethrowFirstFailure() const;

 private:
  const std::size_t count_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> first_failed_;  // count_ while nothing failed
  std::vector<std::exception_ptr> failures_;
};

}  // namespace update
