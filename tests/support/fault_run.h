// The real update run (the curl client, the signature check, the real installation) against a
// base address, in a child process: a crash or a hang becomes a reported result, and limits and
// mounts made for one case stay in that child. The current directory starts with a small
// installed product (keep.txt, lib/a.so) and is compared, contents included, before and after.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

struct FaultRunOptions {
  std::string base_url;  // what sys.ini would give; the run appends "kelvor.zip"
  std::string ca_file;
  std::chrono::seconds stall_timeout{30};  // the client's receive time-out
  std::size_t tmpfs_size = 0;              // > 0: the current directory is a private tmpfs this big
  bool read_only = false;                  // the tmpfs is made read-only before the run
  rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE during the run
  // > 0: the run may map at most this many bytes more than the child already has (RLIMIT_AS).
  // Ignored under AddressSanitizer, which maps its shadow memory up front.
  std::size_t address_space_headroom = 0;
  std::function<void()> prepare;  // more set-up in the current directory, before the snapshot
  std::chrono::seconds timeout{120};
};

struct FaultRunResult {
  std::string skipped;            // why the case could not be set up on this machine
  std::string failure;            // a crash, a hang or a set-up error
  std::vector<std::string> view;  // the window's calls in order: "message <text>", "terminate"
  std::set<std::string> changed;  // paths under the current directory that differ from before
};

// Runs the update once with work (an empty directory) as the current directory.
FaultRunResult RunUpdateInChild(const std::filesystem::path& work, const FaultRunOptions& options);

}  // namespace testing_support
