// The release numbers kelvor-sign has signed, so that they only go up: the highest one signed with
// a key is kept in a file beside its private key (NAME.last-release), and a package about to be
// signed again keeps the number it carries. A number signed too high, or a package signed for the
// wrong release, would otherwise lock the installed base out of every later package: each
// installation refuses a package numbered below the one it has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kelvor_sign {

// Holds an exclusive lock (flock) on the private key file NAME from construction to destruction, so
// that signings with one key, run at the same time, read, decide and write NAME.last-release one
// after the other: each takes a number above the one before. Throws update::Exception naming NAME
// when it cannot be opened or locked.
class ReleaseRecordLock {
 public:
  explicit ReleaseRecordLock(const std::filesystem::path& private_key_file);
  ~ReleaseRecordLock();
  ReleaseRecordLock(const ReleaseRecordLock&) = delete;
  ReleaseRecordLock& operator=(const ReleaseRecordLock&) = delete;

 private:
  int fd_;
};

// NAME.last-release beside the private key NAME.
std::filesystem::path LastReleaseFile(const std::filesystem::path& private_key_file);

// The number the file records; none when there is no file. Throws update::Exception naming it when
// it holds anything else ("kelvor-sign last release 1", then the number, each line ending in "\n"),
// showing what it holds.
std::optional<std::uint64_t> ReadLastRelease(const std::filesystem::path& private_key_file);
void WriteLastRelease(const std::filesystem::path& private_key_file, std::uint64_t release);

// What is known of the numbers before a package is signed.
struct ReleaseHistory {
  std::optional<std::uint64_t> last_signed;  // with this key, from its file
  std::optional<std::uint64_t> in_package;   // under the package's present signature, if it has one
};

// The number signed when none is given: the UTC date and time of signing, YYYYMMDDHHMMSS, or one
// above the last signed when that is not below it (two signings in one second, or a number signed
// ahead of the clock). Throws update::Exception when there is no number above the last.
std::uint64_t DefaultRelease(std::uint64_t date_time, const ReleaseHistory& history,
                             const std::string& key_name);

// Throws update::Exception naming the number in the way, unless allow_lower: release (none: the
// first signature version, without a number) below the package's present number or without one when
// it has one; release below the last one signed with this key; or equal to it for another package
// (an equal number installs as a repair, so the earlier package could replace the later one).
void RefuseLowerRelease(const std::optional<std::uint64_t>& release, const ReleaseHistory& history,
                        const std::string& key_name, const std::string& package_name);

// The history of a package about to be signed with the private key in private_key_file.
ReleaseHistory ReadReleaseHistory(const std::filesystem::path& private_key_file,
                                  std::span<const std::uint8_t> package);

// The UTC date and time now as YYYYMMDDHHMMSS.
std::uint64_t CurrentDateTimeNumber();

}  // namespace kelvor_sign
