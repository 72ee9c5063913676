// See host_address.h. Hand-written rather than inet_pton/inet_ntop: the IPv4 shorthands are no
// inet_pton input, and the Windows build would need the socket library only for these two calls.
#include "update/http/host_address.h"

#include <array>
#include <cstdint>
#include <vector>

#include "update/text/ascii.h"

namespace update {
namespace {

// A digit's value in base (8, 10 or 16); -1 for a character that is no digit there.
int DigitValue(char c, int base) {
  const int value = text::HexDigitValue(c);
  return value < base ? value : -1;
}

// One part of an IPv4 shorthand; nullopt when not a number or above 2^32 - 1.
std::optional<std::uint64_t> Ipv4Part(std::string_view part) {
  if (part.empty() || !text::IsDigit(part.front())) return std::nullopt;
  int base = 10;
  if (part.size() > 1 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
    if (part.empty()) return std::nullopt;
  } else if (part.size() > 1 && part[0] == '0') {
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const int digit = DigitValue(c, base);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xffffffffu) return std::nullopt;
  }
  return value;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// A strict dotted quad inside an IPv6 address: four decimal parts, no leading zeros.
std::optional<std::array<std::uint8_t, 4>> DottedQuad(std::string_view text) {
  const std::vector<std::string_view> parts = Split(text, '.');
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string_view part = parts[i];
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
    int value = 0;
    for (char c : part) {
      if (!text::IsDigit(c)) return std::nullopt;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  return bytes;
}

// The groups on one side of "::"; the last group may be a dotted quad, which fills two.
bool ReadGroups(std::string_view text, bool may_end_in_quad, std::vector<std::uint16_t>& groups) {
  if (text.empty()) return true;
  const std::vector<std::string_view> parts = Split(text, ':');
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (may_end_in_quad && i + 1 == parts.size() && part.find('.') != std::string_view::npos) {
      const auto quad = DottedQuad(part);
      if (!quad) return false;
      groups.push_back(static_cast<std::uint16_t>((*quad)[0] << 8 | (*quad)[1]));
      groups.push_back(static_cast<std::uint16_t>((*quad)[2] << 8 | (*quad)[3]));
      continue;
    }
    if (part.empty() || part.size() > 4) return false;
    unsigned value = 0;
    for (char c : part) {
      const int digit = DigitValue(c, 16);
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    groups.push_back(static_cast<std::uint16_t>(value));
  }
  return true;
}

std::string Hex(std::uint16_t value) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4)
    if (!text.empty() || (value >> shift) != 0 || shift == 0) text += kDigits[(value >> shift) & 15];
  return text;
}

// RFC 5952 4.2: the longest run of two or more zero groups, the first of equal runs.
std::pair<int, int> LongestZeroRun(const std::array<std::uint16_t, 8>& groups) {
  int best_start = -1, best_length = 0;
  for (int i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && groups[end] == 0) ++end;
    if (end - i > best_length) best_start = i, best_length = end - i;
    i = end;
  }
  return best_length >= 2 ? std::pair{best_start, best_length} : std::pair{-1, 0};
}

std::string Format(const std::array<std::uint16_t, 8>& groups) {
  const auto [zero_start, zero_length] = LongestZeroRun(groups);
  // ::a.b.c.d and ::ffff:a.b.c.d keep their IPv4 tail in dotted form.
  const bool quad_tail = zero_start == 0 && (zero_length == 6 || (zero_length == 5 && groups[5] == 0xffff));
  const int hex_groups = quad_tail ? 6 : 8;
  std::string text;
  for (int i = 0; i < hex_groups; ++i) {
    if (i == zero_start) {
      text += "::";
      i += zero_length - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    text += Hex(groups[i]);
  }
  if (quad_tail) {
    if (text.back() != ':') text += ':';
    text += std::to_string(groups[6] >> 8) + "." + std::to_string(groups[6] & 255) + "." +
            std::to_string(groups[7] >> 8) + "." + std::to_string(groups[7] & 255);
  }
  return text;
}

}  // namespace

std::optional<std::string> NormalIpv4(std::string_view host) {
  const std::vector<std::string_view> parts = Split(host, '.');
  if (parts.size() > 4) return std::nullopt;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto value = Ipv4Part(parts[i]);
    if (!value) return std::nullopt;
    const bool last = i + 1 == parts.size();
    // A last part fills the 4 - i bytes left; every other part fills one.
    const std::uint64_t limit = last ? (std::uint64_t{1} << (8 * (4 - i))) - 1 : 255;
    if (*value > limit) return std::nullopt;
    address = last ? (address << (8 * (4 - i))) | *value : (address << 8) | *value;
  }
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

std::optional<std::string> NormalIpv6(std::string_view text) {
  const std::size_t gap = text.find("::");
  std::vector<std::uint16_t> head, tail;
  if (gap == std::string_view::npos) {
    if (!ReadGroups(text, true, head) || head.size() != 8) return std::nullopt;
  } else {
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos) return std::nullopt;
    if (!ReadGroups(text.substr(0, gap), false, head) || !ReadGroups(after, true, tail)) return std::nullopt;
    // "::" stands for at least one zero group.
    if (head.size() + tail.size() > 7) return std::nullopt;
  }
  std::array<std::uint16_t, 8> groups{};
  std::copy(head.begin(), head.end(), groups.begin());
  std::copy(tail.begin(), tail.end(), groups.end() - static_cast<std::ptrdiff_t>(tail.size()));
  return Format(groups);
}

}  // namespace update
