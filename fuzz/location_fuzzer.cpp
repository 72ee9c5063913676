// Addresses and redirect Locations. Input: a request address, then Location values resolved in
// turn, as a chain of redirects does. Invariants: an accepted address is http or https with a
// host, a port and a path beginning with "/"; the address a request goes to carries no user
// information and reads back as the same scheme, host, port, path and query (escapes byte for
// byte); a resolved Location keeps the same shape; our own parser (the Windows build's) reads
// every address and Location as curl does. Refusals are Exceptions, never anything else.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch_dir.h"
#include "update/exceptions.h"
#include "update/http/url_parser.h"
#include "update/http/url_rules.h"

namespace {

void CheckShape(const update::RequestUrl& url) {
  if (url.scheme != "http" && url.scheme != "https") fuzzing::Fail("a scheme other than http or https");
  if (url.host.empty()) fuzzing::Fail("an address without a host");
  if (url.port < 0 || url.port > 65535) fuzzing::Fail("a port out of range");
  if (url.path.empty() || url.path.front() != '/') fuzzing::Fail("a path not beginning with /");
}

void CheckRequestAddress(const update::RequestUrl& url) {
  const std::string address = url.WithoutCredentials();
  update::RequestUrl again;
  try {
    again = update::ParseRequestUrl(address);
  } catch (const update::Exception&) {
    fuzzing::Fail("the request address of an accepted address is refused");
  }
  if (again.HasCredentials()) fuzzing::Fail("the request address carries user information");
  if (again.scheme != url.scheme || again.host != url.host || again.port != url.port ||
      again.path != url.path || again.query != url.query)
    fuzzing::Fail("the request address reads back differently");
}

// Every part and both written forms, or "refused".
template <typename Parse, typename Write>
std::string Reading(const std::string& url, Parse parse, Write write) {
  try {
    const update::RequestUrl parts = parse(url);
    return parts.scheme + "|" + parts.host + "|" + std::to_string(parts.port) + "|" + parts.path + "|" +
           parts.query + "|" + parts.user + "|" + parts.password + "|" + write(parts, false) + "|" +
           write(parts, true);
  } catch (const update::Exception&) {
    return "refused";
  }
}

void CheckParsersAgree(const std::string& url) {
  const auto curl_write = [](const update::RequestUrl& parts, bool with_credentials) {
    return with_credentials ? parts.Full() : parts.WithoutCredentials();
  };
  if (Reading(url, update::url_parser::Parse, update::url_parser::Write) !=
      Reading(url, update::ParseRequestUrl, curl_write))
    fuzzing::Fail("our address parser and curl's read an address differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  update::RequestUrl current;
  const std::string address = input.ConsumeRandomLengthString(200);
  CheckParsersAgree(address);
  try {
    current = update::ParseRequestUrl(address);
  } catch (const update::Exception&) {
    return 0;
  }
  CheckShape(current);
  CheckRequestAddress(current);
  while (input.remaining_bytes() > 0) {
    const std::string location = input.ConsumeRandomLengthString(200);
    CheckParsersAgree(location);
    try {
      current = update::ResolveLocation(current, location);
    } catch (const update::Exception&) {
      continue;
    }
    CheckShape(current);
    CheckRequestAddress(current);
  }
  return 0;
}
