// A small tmpfs mounted for one child process only (see child_process.h): a full disk or a
// read-only directory that holds for root too, where permission bits do not. Needs the right to
// make a mount namespace; where the machine refuses it, the calls say why so the test can skip.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testing_support {

// Moves the calling process into a mount namespace of its own and mounts a tmpfs of size bytes
// on directory. Returns "" on success, else the reason it could not. Call it in a child only: the
// mount disappears with the process.
std::string MountPrivateTmpfs(const std::filesystem::path& directory, std::size_t size);

// Remounts the tmpfs on directory read-only. Returns "" on success, else the reason.
std::string RemountReadOnly(const std::filesystem::path& directory);

}  // namespace testing_support
