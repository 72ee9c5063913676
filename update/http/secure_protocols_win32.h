// Which TLS versions the Windows transport asks WinHTTP for: TLS 1.2, and 1.3 where the system has
// it, beside the system's defaults (Windows 7 offers TLS 1.0 only, and many servers take 1.2 and
// later only). Windows build only.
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
// What the documentation gives as WinHTTP's defaults on every Windows before TLS 1.2 was one of
// them: the base when a system does not tell its own.
inline constexpr std::uint32_t kDocumentedDefaults = kSsl3 | kTls10 | kTls11;

// Reads the system's default protocols (nothing when the system does not tell) and offers sets of
// protocols, largest first, until one is taken; a system that knows none of the newer flags
// refuses them all and keeps its defaults, silently. Returns the set taken, if any.
std::optional<std::uint32_t> AskForNewerTls(const std::function<std::optional<std::uint32_t>()>& defaults,
                                            const std::function<bool(std::uint32_t)>& offer);

}  // namespace update
