// Unpacking a ZIP package into a directory, all or nothing: every entry is checked before
// anything is written, and files replace their targets only when all of them decoded completely.
// The entries decode on several threads at once, with the outcome of decoding them in order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace update::zip {

// Completes first what an interrupted commit left in target. Throws the first failure's Exception
// in archive order; the target directory is then left as it was, or, when even putting files back
// failed, with a journal the next run completes. workers: the threads that decode (0: one per
// processor). release: written to target's release record (release_record.h) by the same commit
// as the entries; none leaves the record as it is.
void ExtractZip(std::span<const unsigned char> package, const std::filesystem::path& target,
                unsigned workers = 0, const std::optional<std::uint64_t>& release = std::nullopt);

// The same for a package file, read whole first. Throws EFOpenError when it cannot be opened.
void ExtractZipFile(const std::filesystem::path& archive, const std::filesystem::path& target,
                    unsigned workers = 0);

}  // namespace update::zip
