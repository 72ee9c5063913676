// Which TLS versions the Windows transport asks WinHTTP for: TLS 1.2 and 1.3, or TLS 1.2 alone
// where the system has no 1.3 (Windows 7 offers TLS 1.0 only by default, and many servers take 1.2
// and later only); a system that knows neither keeps its own defaults. Older protocols are never
// asked for. Windows build only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace update {

// WinHTTP's flags for the protocol versions.
inline constexpr std::uint32_t kSsl3 = 0x00000020;
inline constexpr std::uint32_t kTls10 = 0x00000080;
inline constexpr std::uint32_t kTls11 = 0x00000200;
inline constexpr std::uint32_t kTls12 = 0x00000800;
inline constexpr std::uint32_t kTls13 = 0x00002000;

// Offers TLS 1.2 and 1.3, then TLS 1.2 alone, until one is taken; a system that knows none of
// the newer flags refuses them all and keeps its defaults, silently. Returns the set taken, if any.
std::optional<std::uint32_t> AskForNewerTls(const std::function<bool(std::uint32_t)>& offer);

}  // namespace update
