// See worker_thread.h. Win32 threads and events: the 32-bit build's C++ runtime (win32 thread
// model, for Windows XP) has no std::thread. The two auto-reset events hand the task over and
// back, and each wait on them orders the memory the other side wrote before it signalled.
#include "update/http/worker_thread.h"

#include <windows.h>

#include "update/exceptions.h"
#include "update/platform/platform.h"

namespace update {
namespace {

// An owned kernel handle, closed with its owner.
class KernelHandle {
 public:
  explicit KernelHandle(HANDLE handle) : handle_(handle) {
    if (handle_ == nullptr) throw EOutOfResources(platform::SystemErrorText(static_cast<int>(::GetLastError())));
  }
  ~KernelHandle() { ::CloseHandle(handle_); }
  KernelHandle(const KernelHandle&) = delete;
  KernelHandle& operator=(const KernelHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

struct WorkerThread::Native {
  KernelHandle start{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};  // a task, or the end
  KernelHandle done{::CreateEventW(nullptr, FALSE, FALSE, nullptr)};   // the task has returned
  std::unique_ptr<KernelHandle> thread;                                // last: started once the events exist
};

WorkerThread::WorkerThread() : native_(std::make_unique<Native>()) {
  native_->thread = std::make_unique<KernelHandle>(::CreateThread(nullptr, 0, Loop, this, 0, nullptr));
}

WorkerThread::~WorkerThread() {
  task_ = nullptr;
  ::SetEvent(native_->start.get());
  ::WaitForSingleObject(native_->thread->get(), INFINITE);
}

unsigned long __stdcall WorkerThread::Loop(void* self) {
  auto& worker = *static_cast<WorkerThread*>(self);
  for (;;) {
    ::WaitForSingleObject(worker.native_->start.get(), INFINITE);
    if (worker.task_ == nullptr) return 0;
    try {
      (*worker.task_)();
    } catch (...) {
      worker.failure_ = std::current_exception();
    }
    ::SetEvent(worker.native_->done.get());
  }
}

void WorkerThread::WaitUntilDone() { ::WaitForSingleObject(native_->done.get(), INFINITE); }

void WorkerThread::Run(const std::function<void()>& call, const std::function<void()>& idle,
                       const std::function<void()>& cancel, std::chrono::milliseconds interval) {
  task_ = &call;
  failure_ = nullptr;
  ::SetEvent(native_->start.get());
  const auto wait = static_cast<DWORD>(interval.count());
  while (::WaitForSingleObject(native_->done.get(), wait) == WAIT_TIMEOUT) {
    try {
      idle();
    } catch (...) {
      cancel();
      WaitUntilDone();
      throw;
    }
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace update
