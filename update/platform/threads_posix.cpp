// POSIX implementation of threads.h: std::thread and std::mutex, the processors this process may
// run on (its affinity mask, which taskset and container limits narrow).
#include <sched.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "update/platform/threads.h"

namespace update::platform {

void SleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

unsigned ProcessorCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  const unsigned online = std::thread::hardware_concurrency();
  return online > 0 ? online : 1;
}

void RunInParallel(unsigned workers, const std::function<void(unsigned worker)>& task) {
  std::vector<std::exception_ptr> failures(workers);
  const auto run = [&](unsigned worker) {
    try {
      task(worker);
    } catch (...) {
      failures[worker] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (unsigned worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // no more threads: the ones running take the rest of the work
    }
  }
  if (workers > 0) run(0);
  for (auto& thread : threads) thread.join();
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

struct Mutex::Native {
  std::mutex mutex;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { native_->mutex.lock(); }
void Mutex::Unlock() { native_->mutex.unlock(); }

}  // namespace update::platform
