// The curl transport over answers no well-behaved server would send, from a loopback server:
// header values reach the client without line breaks (the bare CR case was found by fuzzing; its
// input is tests/data/fuzz/answer_wire/bare-cr-in-header), and libcurl's handle reuse survives a
// folded line after an interim head. Also how a body that arrives faster than it is read is cut
// into blocks. And the oldest TLS the transport takes, whatever the system's TLS configuration says.
#include "update/http/transport_curl.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/file_bytes.h"
#include "tests/support/raw_answer_server.h"
#include "tests/support/test_http_server.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update {
namespace {

// A system whose OpenSSL configuration allows TLS 1.0 at the lowest security level, as some
// relaxed set-ups do. Read once when libcurl starts OpenSSL, so it is in place before any test.
const bool kRelaxedOpenSsl = setenv("OPENSSL_CONF", TESTS_SOURCE_DIR "/data/tls/relaxed-openssl.cnf", 1) == 0;

class HeadRecorder : public TransportSink {
 public:
  bool OnHead(const AnswerHead& head) override {
    heads.push_back(head);
    return true;
  }
  void OnBody(const char*, std::size_t) override {}
  bool OnBlockEnd() override { return true; }
  void OnIdle() override {}
  std::vector<AnswerHead> heads;
};

std::string FuzzInput(const std::string& name) {
  const std::vector<std::uint8_t> bytes =
      testing_support::ReadFileBytes(std::string(TESTS_SOURCE_DIR) + "/data/fuzz/answer_wire/" + name);
  return std::string(bytes.begin(), bytes.end());
}

struct HeaderCase {
  std::string label;
  std::string answer;
  std::string header;
  std::string value;  // as the client sees it
};

TEST(AnswerHeadLines, BareCarriageReturnInAHeaderLineBecomesASpace) {
  const std::vector<HeaderCase> cases = {
      {"fuzz input bare-cr-in-header", FuzzInput("bare-cr-in-header"), "Transfer-Encoding",
       "chunked  302 Found"},
      {"cookie value", "HTTP/1.1 200 OK\r\nSet-Cookie: a=b\rX-Injected: 1\r\nContent-Length: 0\r\n\r\n",
       "Set-Cookie", "a=b X-Injected: 1"},
      {"folded line", "HTTP/1.1 200 OK\r\nX-Folded: a\r\n b\rc\r\nContent-Length: 0\r\n\r\n", "X-Folded",
       "a b c"},
  };
  testing_support::RawAnswerServer server;
  CurlTransport transport;
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.label);
    server.SetAnswer(c.answer);
    HeadRecorder sink;
    TransportRequest request;
    request.url = server.Url("/kelvor.zip");
    try {
      transport.Exchange(request, sink);
    } catch (const Exception&) {
      // The body may be malformed; the head was read before it.
    }
    ASSERT_EQ(sink.heads.size(), 1u);
    std::string value;
    for (const auto& [name, text] : sink.heads[0].headers)
      if (name == c.header) value = text;
    EXPECT_EQ(value, c.value);
  }
}

// Found by fuzzing (tests/data/fuzz/answer_wire/folded-line-after-interim-head): a folded line right
// after a 1xx head made libcurl 7.88 read the previous exchange's freed headers when the transport
// reused its handle. The sanitizer build shows the fault; here it must simply be a failure or a head.
TEST(AnswerHeadLines, FoldedLineAfterAnInterimHeadOnASecondExchange) {
  testing_support::RawAnswerServer server("HTTP/1.1 200 OK\r\nX-First: 1\r\nContent-Length: 0\r\n\r\n");
  CurlTransport transport;
  TransportRequest request;
  request.url = server.Url("/kelvor.zip");
  HeadRecorder first;
  ASSERT_EQ(transport.Exchange(request, first), ExchangeEnd::kComplete);
  server.SetAnswer(FuzzInput("folded-line-after-interim-head"));
  HeadRecorder second;
  try {
    transport.Exchange(request, second);
  } catch (const Exception&) {
  }
  EXPECT_LE(second.heads.size(), 1u);
}

// Keeps the body and the size of each block; dawdles over the first block so that the rest of the
// body piles up in the socket, as it does whenever the server outpaces the reader.
class BlockRecorder : public TransportSink {
 public:
  bool OnHead(const AnswerHead&) override { return true; }
  void OnBody(const char*, std::size_t size) override { unblocked_ += size; }
  bool OnBlockEnd() override {
    if (blocks.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    blocks.push_back(unblocked_);
    unblocked_ = 0;
    return true;
  }
  void OnIdle() override {}
  std::vector<std::size_t> blocks;

 private:
  std::size_t unblocked_ = 0;
};

TEST(BodyBlocks, WhatCurlHasReadIsOneBlockUpToHalfAMegabyte) {
  constexpr std::size_t kBody = 8 << 20;
  testing_support::RawAnswerServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) +
                                          "\r\n\r\n" + std::string(kBody, 'k'));
  CurlTransport transport;
  TransportRequest request;
  request.url = server.Url("/kelvor.zip");
  BlockRecorder sink;
  ASSERT_EQ(transport.Exchange(request, sink), ExchangeEnd::kComplete);
  std::size_t total = 0;
  for (std::size_t block : sink.blocks) total += block;
  EXPECT_EQ(total, kBody);
  // curl hands its reads over in pieces of at most 16 KiB (CURL_MAX_WRITE_SIZE); a block gathers
  // them, and ends once it holds the receive buffer's half megabyte.
  const std::size_t largest = *std::max_element(sink.blocks.begin(), sink.blocks.end());
  EXPECT_GT(largest, std::size_t{16 << 10});
  EXPECT_LT(largest, std::size_t{(512 + 16) << 10});
  EXPECT_LT(sink.blocks.size(), kBody / (16 << 10) / 4) << "pieces gathered into blocks";
}

class NullSink : public TransportSink {
 public:
  bool OnHead(const AnswerHead&) override { return true; }
  void OnBody(const char*, std::size_t) override {}
  bool OnBlockEnd() override { return true; }
  void OnIdle() override {}
};

// TLS 1.2 at least: a server that speaks nothing newer than TLS 1.0 is refused even where the
// system's own configuration would take it; the same server's certificate over TLS 1.2 is fine.
TEST(TlsVersion, NothingOlderThanTls12EvenUnderARelaxedConfiguration) {
  ASSERT_TRUE(kRelaxedOpenSsl);
  testing_support::TestHttpServer server;
  TransportSettings settings;
  settings.ca_file = server.CaFile();
  settings.bypass_proxy = true;
  CurlTransport transport(settings);
  TransportRequest request;
  request.url = server.Url("https", "/r?body=ok", "localhost");
  NullSink sink;
  EXPECT_EQ(transport.Exchange(request, sink), ExchangeEnd::kComplete);
  request.url = server.Url("old_tls", "/r?body=ok", "localhost");
  try {
    transport.Exchange(request, sink);
    ADD_FAILURE() << "TLS 1.0 taken";
  } catch (const ENetHTTPRequestException& e) {
    EXPECT_EQ(e.Message(), kUnknownError);
  }
}

}  // namespace
}  // namespace update
