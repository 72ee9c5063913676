// The HTTP client's handling of answer heads and bodies (status, Location, Set-Cookie,
// Content-Length, WWW-Authenticate, redirects, the authentication retry and receive-data events)
// over a transport that plays answers taken from the input. Invariants: every request goes to an
// accepted address without user information; events report -1 or a positive length and a count
// that only grows within an answer; a result has the final answer's status and a length of at
// least 0, and after GET the buffer keeps what it held before the starting position and holds
// the final answer's body from there. Failures are Exceptions, never anything else.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/scratch_dir.h"
#include "update/exceptions.h"
#include "update/http/http_client.h"
#include "update/http/url_rules.h"

namespace {

constexpr std::array<const char*, 6> kHeaderNames = {"Location",         "Set-Cookie", "Content-Length",
                                                     "WWW-Authenticate", "location",   "X-Other"};

// What the transport last handed the client, for the checks after the operation.
struct Played {
  bool head_given = false;
  int status = 0;
  std::string body;  // of the last answer head handed on
};

class ScriptedTransport : public update::HttpTransport {
 public:
  ScriptedTransport(FuzzedDataProvider& input, Played& played) : input_(input), played_(played) {}

  update::ExchangeEnd Exchange(const update::TransportRequest& request,
                               update::TransportSink& sink) override {
    CheckRequest(request);
    if (input_.ConsumeIntegralInRange(0, 15) == 0) throw update::ENetHTTPRequestException("played failure");
    // Mostly one head, sometimes an earlier one (as while authenticating) before the final one.
    const int heads = input_.ConsumeIntegralInRange(0, 7) == 0 ? 2 : 1;
    for (int h = 0; h < heads; ++h) {
      if (!sink.OnHead(NextHead())) return update::ExchangeEnd::kStopped;
      const int blocks = input_.ConsumeIntegralInRange(0, 4);
      for (int b = 0; b < blocks; ++b) {
        if (input_.ConsumeBool()) sink.OnIdle();
        const std::string block = input_.ConsumeRandomLengthString(64);
        played_.body += block;
        sink.OnBody(block.data(), block.size());
        if (!sink.OnBlockEnd()) return update::ExchangeEnd::kStopped;
      }
    }
    return update::ExchangeEnd::kComplete;
  }

  bool CanLogOnWithPassword(update::AuthScheme) const override { return input_.ConsumeBool(); }

 private:
  static void CheckRequest(const update::TransportRequest& request) {
    try {
      if (update::ParseRequestUrl(request.url).HasCredentials())
        fuzzing::Fail("a request address with user information");
    } catch (const update::Exception&) {
      fuzzing::Fail("a request to an address the client would refuse");
    }
  }

  update::AnswerHead NextHead() {
    update::AnswerHead head;
    head.status = input_.ConsumeIntegralInRange(-99, 999);
    const int count = input_.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < count; ++i) {
      const std::size_t which = input_.ConsumeIntegralInRange<std::size_t>(0, kHeaderNames.size());
      std::string name =
          which < kHeaderNames.size() ? kHeaderNames[which] : input_.ConsumeRandomLengthString(16);
      head.headers.emplace_back(std::move(name), input_.ConsumeRandomLengthString(120));
    }
    played_ = {true, head.status, {}};
    return head;
  }

  FuzzedDataProvider& input_;
  Played& played_;
};

// Events for one answer: the count starts at 0 and only grows.
class EventCheck {
 public:
  explicit EventCheck(FuzzedDataProvider& input) : input_(input) {}
  void operator()(const void*, std::int64_t content_length, std::int64_t read_count, bool& abort) {
    if (content_length != -1 && content_length <= 0) fuzzing::Fail("an event with a length of 0 or below -1");
    if (read_count < 0 || (read_count != 0 && read_count < last_count_))
      fuzzing::Fail("an event count went back");
    last_count_ = read_count;
    abort = input_.ConsumeIntegralInRange(0, 31) == 0;
  }

 private:
  FuzzedDataProvider& input_;
  std::int64_t last_count_ = 0;
};

std::string StartAddress(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
      return "http://user:secret@127.0.0.1:8080/kelvor/kelvor.zip";
    case 1:
      return "https://update.zarvo.example/kelvor/kelvor.zip";
    default:
      return input.ConsumeRandomLengthString(80);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Played played;
  update::TNetHTTPClient client(std::make_unique<ScriptedTransport>(input, played));
  client.OnReceiveData = EventCheck(input);
  const bool head = input.ConsumeBool();
  const std::string address = StartAddress(input);
  const std::string before = input.ConsumeRandomLengthString(32);
  update::TMemoryStream stream;
  stream.Write(before.data(), before.size());
  const auto position =
      static_cast<std::int32_t>(input.ConsumeIntegralInRange<std::size_t>(0, before.size()));
  stream.SetPosition(position);

  update::HTTPResponsePtr response;
  try {
    response = head ? client.Head(address) : client.Get(address, stream);
  } catch (const update::Exception&) {
    return 0;
  }
  if (!response) fuzzing::Fail("no response and no failure");
  if (response->ContentLength() < 0) fuzzing::Fail("a negative content length");
  if (played.head_given && response->StatusCode() != played.status)
    fuzzing::Fail("the result's status is not the final answer's");
  if (!head && played.head_given) {
    // Bytes past the position that an earlier answer overwrote are not restored; no caller
    // starts with the position short of the end.
    const auto start = static_cast<std::size_t>(position);
    const std::string held(reinterpret_cast<const char*>(stream.Memory()),
                           static_cast<std::size_t>(stream.Size()));
    if (held.compare(0, start, before, 0, start) != 0 ||
        held.compare(start, played.body.size(), played.body) != 0 ||
        held.size() != std::max(before.size(), start + played.body.size()))
      fuzzing::Fail("the buffer does not hold the final answer's body at its position");
  }
  return 0;
}
