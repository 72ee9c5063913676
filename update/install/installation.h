// The hand-over after a download answered 200: save the package, unpack it into the current
// directory, delete it, start the product and ask the application to quit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "update/memory_stream.h"

namespace update {

inline constexpr char kPackageFileName[] = "kelvor.zip";
inline constexpr char kProductFileName[] = "kelvor.exe";
inline constexpr char kInstallDirectory[] = ".";

// Throws the failing step's Exception; deleting, starting and the quit request never fail. Fails
// before saving the package when LockInstallDirectory could not take the lock (install_lock.h). release:
// the package's signed release number, which the commit records with its files (release_record.h);
// none leaves the record as it is.
void InstallPackage(const TMemoryStream& mystream, const std::optional<std::uint64_t>& release,
                    const std::function<void()>& terminate);

// Completes an installation a crash or a power cut interrupted while it replaced product files,
// so that the product is whole again before anything else happens, then sweeps the staged files
// and backups earlier runs left in the whole install tree. Throws the failure, naming the file; at
// once, naming the lock file, when there is work to do and the lock could not be taken.
void CompleteInterruptedInstallation();

}  // namespace update
