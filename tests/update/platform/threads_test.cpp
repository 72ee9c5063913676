// The engine's threads on both systems (under wine for Windows): every worker runs at the same
// time as the others, an exception comes back only once all have returned, and the lock lets
// one thread in at a time.
#include "update/platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <vector>

namespace {

using update::platform::RunInParallel;

constexpr unsigned kWorkers = 4;

// Waits until `count` workers have arrived, or gives up after a while: whether all got there.
bool MeetAll(std::atomic<unsigned>& arrived, unsigned count) {
  arrived.fetch_add(1);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (arrived.load() < count) {
    if (std::chrono::steady_clock::now() > give_up) return false;
  }
  return true;
}

TEST(RunInParallel, RunsEveryWorkerOnceAndAllAtTheSameTime) {
  std::atomic<unsigned> arrived{0};
  std::vector<int> runs(kWorkers, 0);
  std::vector<int> met(kWorkers, 0);
  // No worker can pass the meeting before the last one has started.
  RunInParallel(kWorkers, [&](unsigned worker) {
    ++runs[worker];
    met[worker] = MeetAll(arrived, kWorkers);
  });
  EXPECT_EQ(runs, std::vector<int>(kWorkers, 1));
  EXPECT_EQ(met, std::vector<int>(kWorkers, 1));
  EXPECT_GE(update::platform::ProcessorCount(), 1u);
}

TEST(RunInParallel, RethrowsAWorkersExceptionOnceEveryWorkerHasReturned) {
  std::atomic<unsigned> arrived{0};
  std::atomic<unsigned> finished{0};
  const auto run = [&] {
    RunInParallel(kWorkers, [&](unsigned worker) {
      // The failing worker throws only once all are under way; the others finish after it.
      MeetAll(arrived, kWorkers);
      if (worker == 2) throw std::runtime_error("worker 2 failed");
      finished.fetch_add(1);
    });
  };
  EXPECT_THROW(
      try { run(); } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "worker 2 failed");
        EXPECT_EQ(finished.load(), kWorkers - 1);
        throw;
      },
      std::runtime_error);
}

TEST(Mutex, LetsOneThreadInAtATime) {
  update::platform::Mutex mutex;
  long long total = 0;  // unguarded but by the lock
  constexpr int kRounds = 100000;
  RunInParallel(kWorkers, [&](unsigned) {
    for (int i = 0; i < kRounds; ++i) {
      const update::platform::MutexLock locked(mutex);
      total = total + 1;
    }
  });
  EXPECT_EQ(total, static_cast<long long>(kWorkers) * kRounds);
}

}  // namespace
