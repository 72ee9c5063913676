// See ordered_work.h. The failures are kept per item, each written by one thread only; the lowest
// failed item is an atomic minimum, so threads never wait for each other.
#include "update/install/ordered_work.h"

namespace update {

OrderedWork::OrderedWork(std::size_t count) : count_(count), first_failed_(count), failures_(count) {}

std::optional<std::size_t> OrderedWork::Next() {
  const std::size_t item = next_.fetch_add(1);
  if (item >= count_ || Moot(item)) return std::nullopt;
  return item;
}

void OrderedWork::Fail(std::size_t item, std::exception_ptr failure) {
  failures_[item] = std::move(failure);
  std::size_t first = first_failed_.load();
  while (item < first && !first_failed_.compare_exchange_weak(first, item)) {
  }
}

bool OrderedWork::Moot(std::size_t item) const { return first_failed_.load() < item; }

void OrderedWork::RethrowFirstFailure() const {
  const std::size_t first = first_failed_.load();
  if (first < count_) std::rethrow_exception(failures_[first]);
}

}  // namespace update
