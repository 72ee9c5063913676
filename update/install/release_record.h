// The release record: the release number of the package last installed in the install directory,
// which a build with publisher keys keeps so that a package signed for an older release is refused
// instead of rolling the product back. It is written by the same commit as the package's files, as
// one more line of the journal, so a crash never leaves it ahead of or behind them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace update {

inline constexpr char kReleaseRecordName[] = ".kelvor-release";

std::filesystem::path ReleaseRecordPath(const std::filesystem::path& root);

// What the record of release holds: the line "kelvor release record 1", then the number in
// decimal, each ending in a line feed.
std::string ReleaseRecordText(std::uint64_t release);

// The number recorded in root (the install directory); nothing when there is no record. Throws
// EFOpenError DamagedReleaseRecordMessage when anything else stands at its name (other text, a
// directory, a link), and EFOpenError CannotOpenFileMessage when it cannot be read.
std::optional<std::uint64_t> ReadReleaseRecord(const std::filesystem::path& root);

// Throws an Exception with kOlderPackageMessage when root holds a record and release is below it, or
// is none (a signature of the first version). Without a record every release is taken, so products
// installed before the record existed move over.
void RefuseOlderRelease(const std::optional<std::uint64_t>& release, const std::filesystem::path& root);

}  // namespace update
