// Windows implementation of threads.h: CreateThread and critical sections, both as Windows XP has
// them (the win32 thread model's C++ runtime offers neither std::thread nor std::mutex).
#include <windows.h>

#include <exception>
#include <vector>

#include "update/platform/threads.h"

namespace update::platform {
namespace {

// One call of the task on a thread of its own.
struct Call {
  const std::function<void(unsigned)>* task;
  unsigned worker;
  std::exception_ptr failure;
};

void RunCall(Call& call) {
  try {
    (*call.task)(call.worker);
  } catch (...) {
    call.failure = std::current_exception();
  }
}

unsigned long __stdcall ThreadMain(void* call) {
  RunCall(*static_cast<Call*>(call));
  return 0;
}

}  // namespace

void SleepFor(std::chrono::milliseconds duration) { ::Sleep(static_cast<DWORD>(duration.count())); }

unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1;
}

void RunInParallel(unsigned workers, const std::function<void(unsigned worker)>& task) {
  std::vector<Call> calls(workers, Call{&task, 0, nullptr});
  std::vector<HANDLE> threads;
  threads.reserve(workers);
  for (unsigned worker = 1; worker < workers; ++worker) {
    calls[worker].worker = worker;
    const HANDLE thread = ::CreateThread(nullptr, 0, ThreadMain, &calls[worker], 0, nullptr);
    if (thread == nullptr) break;  // no more threads: the ones running take the rest of the work
    threads.push_back(thread);
  }
  if (workers > 0) RunCall(calls[0]);
  // WaitForMultipleObjects takes at most 64 handles; one wait per thread has no such limit.
  for (const HANDLE thread : threads) {
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
  }
  for (const auto& call : calls) {
    if (call.failure) std::rethrow_exception(call.failure);
  }
}

struct Mutex::Native {
  CRITICAL_SECTION section;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) { ::InitializeCriticalSection(&native_->section); }
Mutex::~Mutex() { ::DeleteCriticalSection(&native_->section); }
void Mutex::Lock() { ::EnterCriticalSection(&native_->section); }
void Mutex::Unlock() { ::LeaveCriticalSection(&native_->section); }

}  // namespace update::platform
