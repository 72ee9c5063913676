// See gcrypt_library.h. The steps follow libgcrypt's manual ("Initializing the library").
#include "update/signature/gcrypt_library.h"

#include <gcrypt.h>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/threads.h"

namespace update {
namespace {

// Enough for one Ed25519 key and the library's working values while signing.
constexpr int kSecureMemoryPool = 16384;

void Initialize(GcryptMemory memory) {
  // Another library of the process may have done it already; the second start would be refused.
  if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
  if (!gcry_check_version(GCRYPT_VERSION)) {
    throw Exception(GcryptTooOldMessage(gcry_check_version(nullptr), GCRYPT_VERSION));
  }
  if (memory == GcryptMemory::kSecure) {
    // Quiet while the pool is set up; a warning about memory that cannot be locked comes after.
    gcry_control(GCRYCTL_SUSPEND_SECMEM_WARN);
    gcry_control(GCRYCTL_INIT_SECMEM, kSecureMemoryPool, 0);
    gcry_control(GCRYCTL_RESUME_SECMEM_WARN);
  } else {
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  }
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

}  // namespace

void InitializeGcrypt(GcryptMemory memory) {
  // The platform's own lock: the Windows build's runtime (win32 thread model) gives std::call_once
  // no guard against two threads at once. A start that throws is tried again by the next call.
  static platform::Mutex lock;
  static bool initialized = false;
  const platform::MutexLock locked(lock);
  if (initialized) return;
  Initialize(memory);
  initialized = true;
}

}  // namespace update
