// libgcrypt set-up: the library must be initialised once per process before its first use, and a
// process that holds a private key asks for locked ("secure") memory while doing so.
#pragma once

namespace update {

enum class GcryptMemory {
  kPlain,   // public keys and signatures only: the updater's check
  kSecure,  // a private key passes through: the signing tool
};

// Initialises libgcrypt on the first call; later calls do nothing, whatever they ask for, so a
// process that holds a private key makes its call first. Throws update::Exception when the libgcrypt
// found at run time is older than the one the program was built with.
void InitializeGcrypt(GcryptMemory memory);

}  // namespace update
