// The one place where tests reach the system calls that change the file system: each passes here
// first, so a test can make the nth of them fail, end the process right there, or leave it out.
#pragma once

#include <filesystem>
#include <functional>

namespace update::platform {

enum class SystemCall : unsigned {
  kCreateDirectory,
  kFlush,      // a file's or a directory's data waited onto the disk
  kWriteBack,  // a file's data sent on its way to the disk, without waiting
  kLink,       // a second name for a file about to be replaced
  kRename,     // a file moved onto a name, replacing what was there
  kRemove,
  kLock,           // the install directory's lock taken
  kSetTimes,       // a file's times set
  kSetAttributes,  // a file's read-only attribute cleared (Windows)
  // One call's worth of a file's bytes handed to the system. A plan sees these only when it names
  // them: they are many, and they change no name and wait for no disk.
  kWrite,
  // What stands at a name looked at where recovery must know it. Seen only when a plan names it.
  kExamine,
};
constexpr unsigned CallBit(SystemCall call) { return 1u << static_cast<unsigned>(call); }
// Every call that changes a name or waits for the disk: all but kWrite and kExamine.
inline constexpr unsigned kEveryCall = CallBit(SystemCall::kWrite) - 1;

enum class FaultAction {
  kProceed,     // only count and observe
  kFail,        // the call fails as if the disk had refused it
  kFailBusy,    // the call fails as if another program held the file for a moment
  kEndProcess,  // the process ends before the call, as in a crash (exit code kEndedByFaultSeam)
  kSkip,        // the call is left out and reports success (what the durability costs)
};
inline constexpr int kEndedByFaultSeam = 86;

struct FaultPlan {
  unsigned calls = kEveryCall;  // the calls that count, as CallBit values
  int nth = 0;                  // the counted call the action applies to, from 1; 0: every one
  int times = 1;                // from the nth, how many counted calls in a row it applies to
  FaultAction action = FaultAction::kProceed;
  // Sees every call that passes the seam, counted or not, before the action applies; one call at a
  // time, whatever thread makes it, so it must not make such a call itself.
  std::function<void(SystemCall, const std::filesystem::path&)> observe;
};

// A plan in force for its lifetime; the seam is open again afterwards.
class ScopedFaultPlan {
 public:
  explicit ScopedFaultPlan(FaultPlan plan);
  ~ScopedFaultPlan();
  ScopedFaultPlan(const ScopedFaultPlan&) = delete;
  ScopedFaultPlan& operator=(const ScopedFaultPlan&) = delete;
};

// For its lifetime the Windows layer refuses what Windows refuses and wine allows: a rename onto a
// file whose read-only attribute is set, and the deletion of such a file, both with access denied.
class ScopedReadOnlyRefusals {
 public:
  ScopedReadOnlyRefusals();
  ~ScopedReadOnlyRefusals();
  ScopedReadOnlyRefusals(const ScopedReadOnlyRefusals&) = delete;
  ScopedReadOnlyRefusals& operator=(const ScopedReadOnlyRefusals&) = delete;
};
bool ReadOnlyRefusalsInForce();

// For the platform layer, right before a system call on subject: whether to make it, fail it or
// leave it out. Ends the process itself when the plan says so.
enum class SeamVerdict { kProceed, kFail, kFailBusy, kSkip };
SeamVerdict PassSeam(SystemCall call, const std::filesystem::path& subject);

}  // namespace update::platform
