// ASCII host names through libidn2 (Debian's, already under libcurl) from UTF-8, whatever the
// locale: curl's own conversion reads the name in the locale's character set, so under LANG=C it
// failed on any non-ASCII name.
#include <idn2.h>

#include <algorithm>
#include <memory>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/idn_host.h"
#include "update/text/ascii.h"

namespace update {
namespace {

struct Idn2Deleter {
  void operator()(std::uint8_t* text) const { idn2_free(text); }
};

}  // namespace

std::string AsciiHostName(const std::string& host) {
  if (std::all_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return host;
  const auto* input = reinterpret_cast<const std::uint8_t*>(host.c_str());
  std::uint8_t* raw = nullptr;
  // Non-transitional first (IDNA2008: "ß" stays), transitional where that refuses, as libcurl does.
  int code = idn2_lookup_u8(input, &raw, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  if (code == IDN2_DISALLOWED) code = idn2_lookup_u8(input, &raw, IDN2_NFC_INPUT | IDN2_TRANSITIONAL);
  const std::unique_ptr<std::uint8_t, Idn2Deleter> ascii(raw);
  if (code == IDN2_MALLOC) throw EOutOfMemory(kOutOfMemory);
  if (code != IDN2_OK || !ascii) throw ENetURIException(kInvalidUrl);
  return text::ToLower(reinterpret_cast<const char*>(ascii.get()));
}

}  // namespace update
