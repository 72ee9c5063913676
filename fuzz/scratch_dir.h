// A private directory for one fuzzing process, made under $TMPDIR (or /tmp) on first use and
// removed with its contents when the process exits normally.
#pragma once

#include <filesystem>

namespace fuzzing {

const std::filesystem::path& ScratchDir();

// Writes bytes to file, replacing it; aborts on failure, which is the harness's fault, not the input's.
void WriteBytes(const std::filesystem::path& file, const unsigned char* data, std::size_t size);

// Reports a broken invariant with its input's context and aborts, so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);

}  // namespace fuzzing
