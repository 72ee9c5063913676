// Set-Cookie values from an answer, stored and matched. Input: the answer's host and path, then
// up to eight Set-Cookie values, then the host and path of a later request. Invariants: a stored
// cookie has a name, a domain with a leading "." and a path ending in "/"; a cookie just stored
// for an answer goes back with a request to that same address.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "fuzz/scratch_dir.h"
#include "update/http/cookie_store.h"

namespace {

void CheckShape(const update::Cookie& cookie) {
  if (cookie.name.empty()) fuzzing::Fail("a cookie without a name");
  if (cookie.domain.empty() || cookie.domain.front() != '.') fuzzing::Fail("a domain without a leading dot");
  if (cookie.path.empty() || cookie.path.back() != '/') fuzzing::Fail("a path not ending in /");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // A present-day clock plus up to 136 years: the range a real clock gives.
  const std::int64_t now = 1700000000 + static_cast<std::int64_t>(input.ConsumeIntegral<std::uint32_t>());
  const std::string host = input.ConsumeRandomLengthString(40);
  const std::string path = "/" + input.ConsumeRandomLengthString(40);
  const int count = input.ConsumeIntegralInRange(1, 8);

  update::TCookieStore store;
  for (int i = 0; i < count; ++i) {
    const std::string set_cookie = input.ConsumeRandomLengthString(200);
    if (const auto parsed = update::ParseSetCookie(set_cookie, host, now)) CheckShape(*parsed);
    const std::size_t before = store.Size();
    // Over https: an http answer may not set a Secure cookie at all.
    store.Store(set_cookie, host, path, true, now);
    if (store.Size() > before) {
      const update::Cookie& added = *store.Newest();
      CheckShape(added);
      // A cookie that needs https is not sent over http.
      const std::string header = store.HeaderFor(host, path, true, now);
      if (header.find(added.name + "=" + added.value) == std::string::npos)
        fuzzing::Fail("a cookie just stored is not sent back to its own address");
    }
  }
  const std::string later_host = input.ConsumeBool() ? host : input.ConsumeRandomLengthString(40);
  const std::string later_path = "/" + input.ConsumeRemainingBytesAsString();
  store.HeaderFor(later_host, later_path, false, now + 60);
  return 0;
}
