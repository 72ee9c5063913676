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

// Runs flush(item) for every item below count, kFlushesAtOnce at a time.
template <typename FlushItem>
void FlushEach(std::size_t count, FlushItem&& flush) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto workers = static_cast<unsigned>(std::min(count, kFlushesAtOnce));
  RunInParallel(workers, [&](unsigned) {
    for (std::size_t item = next++; item < count; item = next++) flush(item);
  });
}

}  // namespace

void Flush(const std::vector<std::filesystem::path>& paths) {
  FlushEach(paths.size(), [&](std::size_t item) { FlushOne(paths[item]); });
}

void FlushAndClose(std::vector<WrittenFile>& files) {
  FlushEach(files.size(), [&](std::size_t item) {
    FlushOpen(files[item].file, files[item].path);
    files[item].file.Close();
  });
}

}  // namespace update::platform
