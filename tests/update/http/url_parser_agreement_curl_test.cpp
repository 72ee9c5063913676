// Our own address parser (the Windows build's) against curl's (this build's): on generated
// addresses full of the pieces where address readers disagree, both accept the same ones and split
// and write them back alike. The tables in url_rules_test pin the rules; this finds a gap between.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "update/exceptions.h"
#include "update/http/url_parser.h"
#include "update/http/url_rules.h"

namespace update {
namespace {

// Every part and both written forms, or nullopt for a refusal.
template <typename Parse, typename Write>
std::optional<std::string> Reading(const std::string& url, Parse parse, Write write) {
  try {
    const RequestUrl parts = parse(url);
    return parts.scheme + "|" + parts.host + "|" + std::to_string(parts.port) + "|" + parts.path + "|" +
           parts.query + "|" + parts.user + "|" + parts.password + "|" + write(parts, false) + "|" +
           write(parts, true);
  } catch (const ENetURIException&) {
    return std::nullopt;
  }
}

std::string GeneratedAddress(std::mt19937& random) {
  static const char* const kPieces[] = {
      "http://", "https://", "HTTP://", "http:/", "//",    "/",       "/",    "/",   ".",   "..",
      "./",      "../",      "/./",     "/../",   "?",     "#",       "@",    ":",   "[",   "]",
      "%",       "%2",       "%25",     "%2e",    "%2E",   "%41",     "%00",  "%01", "%7f", "%ff",
      "%c3%a4",  "\xc3\xa4", " ",       "\t",     "\\",    "0",       "1",    "9",   "0x",  "0X",
      "00",      "255",      "256",     "65535",  "65536", "80",      "443",  "h",   "H",   "example",
      "u",       "p",        "::",      "::1",    "ffff",  "1.2.3.4", "fe80", "-",   "_",   "~",
      "!",       "$",        "'",       "*",      ",",     ";",       "=",    "&",   "+",   "(",
      ")",       "\"",       "<",       ">",      "{",     "}",       "|",    "^",   "`",   "eth0"};
  static const char* const kStarts[] = {"http://", "https://", "http://h", ""};
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1),
      start(0, std::size(kStarts) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  std::string address = kStarts[start(random)];
  for (int i = length(random); i > 0; --i) address += kPieces[piece(random)];
  return address;
}

TEST(UrlParserAgreement, ReadsGeneratedAddressesAsCurlDoes) {
  const auto curl_write = [](const RequestUrl& parts, bool with_credentials) {
    return with_credentials ? parts.Full() : parts.WithoutCredentials();
  };
  std::mt19937 random(20261216);
  int accepted = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string address = GeneratedAddress(random);
    const auto ours = Reading(address, url_parser::Parse, url_parser::Write);
    ASSERT_EQ(ours, Reading(address, ParseRequestUrl, curl_write)) << address;
    accepted += ours.has_value();
  }
  // The generator must reach both sides of the rules, or the comparison proves little.
  EXPECT_GT(accepted, 10000);
  EXPECT_LT(accepted, 90000);
}

}  // namespace
}  // namespace update
