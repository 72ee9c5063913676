// Flushing many files at once: each one itself, several at the same moment. A file system with a
// journal then writes one commit (and the disk one cache flush) for every flush waiting on it, where
// one flush after the other costs a commit each: 3,000 small files take seconds one by one and a
// fraction of a second this way. Flushing the whole file system instead would also wait for what
// no power cut needs to keep, the saved package above all.
#include <algorithm>
#include <atomic>
#include <cstddef>

#include "update/platform/platform.h"
#include "update/platform/threads.h"

namespace update::platform {
namespace {

// Enough flushes in flight for the file system to group them; more only add threads.
constexpr std::size_t kFlushesAtOnce = 8;

}  // namespace

void Flush(const std::vector<std::filesystem::path>& paths) {
  if (paths.empty()) return;
  std::atomic<std::size_t> next{0};
  const auto workers = static_cast<unsigned>(std::min(paths.size(), kFlushesAtOnce));
  RunInParallel(workers, [&](unsigned) {
    for (std::size_t item = next++; item < paths.size(); item = next++) FlushOne(paths[item]);
  });
}

}  // namespace update::platform
