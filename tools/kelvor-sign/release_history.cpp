// See release_history.h.
#include "tools/kelvor-sign/release_history.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <string_view>

#include "tools/kelvor-sign/package_file.h"
#include "update/exceptions.h"
#include "update/signature/package_signature_format.h"
#include "update/signature/release_number.h"

namespace kelvor_sign {
namespace {

using update::Exception;

constexpr std::string_view kHeader = "kelvor-sign last release 1\n";

std::string Number(const std::optional<std::uint64_t>& release) {
  return release ? "release " + std::to_string(*release) : "no release number";
}

// The file's text as a message shows it: line breaks, carriage returns and other bytes outside
// printable ASCII spelled out (\n, \r, \xNN), at most the first 120 bytes.
std::string ShownText(std::string_view text) {
  constexpr std::size_t kShown = 120;
  std::string shown;
  for (const char c : text.substr(0, kShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return "\"" + shown + (text.size() > kShown ? "\"..." : "\"");
}

}  // namespace

ReleaseRecordLock::ReleaseRecordLock(const std::filesystem::path& private_key_file)
    : fd_(::open(private_key_file.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw Exception("Cannot read " + QuotedPath(private_key_file) + ": " + std::strerror(errno));
  int locked;
  do {
    locked = ::flock(fd_, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd_);
    throw Exception("Cannot lock " + QuotedPath(private_key_file) + " against other signings: " + reason);
  }
}

ReleaseRecordLock::~ReleaseRecordLock() { ::close(fd_); }

std::filesystem::path LastReleaseFile(const std::filesystem::path& private_key_file) {
  return std::filesystem::path(private_key_file) += ".last-release";
}

std::optional<std::uint64_t> ReadLastRelease(const std::filesystem::path& private_key_file) {
  const std::filesystem::path file = LastReleaseFile(private_key_file);
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) return std::nullopt;
  const std::vector<std::uint8_t> bytes = ReadWholeFile(file);
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::optional<std::uint64_t> release;
  if (text.starts_with(kHeader) && text.ends_with('\n')) {
    release = update::ParseReleaseNumber(text.substr(kHeader.size(), text.size() - kHeader.size() - 1));
  }
  if (!release) {
    throw Exception(QuotedPath(file) + " is damaged: it must hold the line \"" +
                    std::string(kHeader.substr(0, kHeader.size() - 1)) +
                    "\" and the last release number signed with the key, each ending in a line feed "
                    "(\\n), but holds " +
                    ShownText(text) + "; mend it, or remove it to start again");
  }
  return release;
}

void WriteLastRelease(const std::filesystem::path& private_key_file, std::uint64_t release) {
  const std::string text = std::string(kHeader) + std::to_string(release) + "\n";
  WriteWholeFile(LastReleaseFile(private_key_file),
                 {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, 0644);
}

std::uint64_t DefaultRelease(std::uint64_t date_time, const ReleaseHistory& history,
                             const std::string& key_name) {
  const std::uint64_t last = history.last_signed.value_or(0);
  if (!history.last_signed || date_time > last) return date_time;
  if (last == std::numeric_limits<std::uint64_t>::max()) {
    throw Exception(QuotedPath(key_name) + " last signed release " + std::to_string(last) +
                    ", the highest number there is; give --release N with --allow-lower");
  }
  return last + 1;
}

void RefuseLowerRelease(const std::optional<std::uint64_t>& release, const ReleaseHistory& history,
                        const std::string& key_name, const std::string& package_name) {
  if (history.in_package && (!release || *release < *history.in_package)) {
    throw Exception(QuotedPath(package_name) + " is signed for release " +
                    std::to_string(*history.in_package) + "; signing it with " + Number(release) +
                    " would lower its number (give --allow-lower if that is meant)");
  }
  if (!release || !history.last_signed) return;
  const std::uint64_t last = *history.last_signed;
  if (*release < last) {
    throw Exception(QuotedPath(key_name) + " last signed release " + std::to_string(last) + "; release " +
                    std::to_string(*release) + " is lower, and installations that have release " +
                    std::to_string(last) +
                    " would refuse it (give a higher number, or --allow-lower if "
                    "that is meant)");
  }
  if (*release == last && history.in_package != last) {
    throw Exception(QuotedPath(key_name) + " last signed release " + std::to_string(last) +
                    "; another package with the same number would install over it as a repair, and it "
                    "over the other (give a higher number, or --allow-lower if that is meant)");
  }
}

ReleaseHistory ReadReleaseHistory(const std::filesystem::path& private_key_file,
                                  std::span<const std::uint8_t> package) {
  const auto signature = update::ReadPackageSignature(package);
  return {ReadLastRelease(private_key_file), signature ? signature->release : std::nullopt};
}

// What a person expects of a number that grows with each release without keeping count: the time
// of signing, in UTC so that publishers in several time zones agree.
std::uint64_t CurrentDateTimeNumber() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[32];
  if (::gmtime_r(&now, &utc) == nullptr || std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc) == 0) {
    throw Exception("Cannot read the clock for the release number; give one with --release");
  }
  return update::ParseReleaseNumber(text).value_or(0);
}

}  // namespace kelvor_sign
