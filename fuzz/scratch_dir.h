// A private directory for one fuzzing process, made under $TMPDIR (or /tmp) on first use and
// removed with its contents when the process exits normally.
#pragma once

#include <filesystem>
#include <string>

namespace fuzzing {

const std::filesystem::path& ScratchDir();

// The install directory, "install" in the scratch directory, named relative to the current directory
// as the program names its own ("."): each level of a relative path is opened without following a
// link. The current directory itself stays, so that libFuzzer's own relative paths still hold.
const std::filesystem::path& InstallDirectory();

// Writes bytes to file, replacing it; aborts on failure, which is the harness's fault, not the input's.
void WriteBytes(const std::filesystem::path& file, const unsigned char* data, std::size_t size);

// The whole content of file; empty when it cannot be read.
std::string ReadBytes(const std::filesystem::path& file);

// Reports a broken invariant with its input's context and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzzing
