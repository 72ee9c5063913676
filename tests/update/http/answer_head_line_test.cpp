// The answer-head reader both transports share, fed lines as curl hands them on (one at a time,
// ending at LF) and as WinHTTP does (one block, lines ending with CR LF): header values never carry
// a line break to the client (the bare CR case was found by fuzzing; its input is
// tests/data/fuzz/answer_wire/bare-cr-in-header).
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/file_bytes.h"
#include "update/http/answer_head_reader.h"

namespace update {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

struct HeadCase {
  const char* name;
  std::string answer;  // the head's bytes as the server sent them
  int status;
  Fields fields;
};

std::ostream& operator<<(std::ostream& out, const HeadCase& c) { return out << c.name; }

std::string FuzzInput(const std::string& name) {
  const std::vector<std::uint8_t> bytes =
      testing_support::ReadFileBytes(std::string(TESTS_SOURCE_DIR) + "/data/fuzz/answer_wire/" + name);
  return std::string(bytes.begin(), bytes.end());
}

// Lines as curl hands them on: each up to and with its LF. Returns the head at the first blank line.
std::optional<AnswerHead> ReadAsCurlDoes(const std::string& answer) {
  AnswerHeadReader reader;
  for (std::size_t start = 0; start < answer.size();) {
    const std::size_t end = std::min(answer.find('\n', start), answer.size() - 1);
    if (reader.TakeLine(std::string_view(answer).substr(start, end + 1 - start))) return reader.Head();
    start = end + 1;
  }
  return std::nullopt;
}

class AnswerHeadLines : public testing::TestWithParam<HeadCase> {};

TEST_P(AnswerHeadLines, ReadTheSameLineByLineAndAsOneBlock) {
  const HeadCase& c = GetParam();
  const std::optional<AnswerHead> by_line = ReadAsCurlDoes(c.answer);
  ASSERT_TRUE(by_line.has_value());
  EXPECT_EQ(by_line->status, c.status);
  EXPECT_EQ(by_line->headers, c.fields);
  // WinHTTP's block ends lines with CR LF only (a bare LF inside a line reads as a space, like a
  // bare CR): the answers whose first line ends so.
  const std::size_t first_end = c.answer.find('\n');
  if (first_end != std::string::npos && first_end > 0 && c.answer[first_end - 1] == '\r') {
    const AnswerHead block = ReadAnswerHead(c.answer);
    EXPECT_EQ(block.status, c.status);
    EXPECT_EQ(block.headers, c.fields);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerHeadLines,
    testing::Values(
        HeadCase{"plain",
                 "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\n\r\n",
                 200,
                 {{"Content-Length", "5"}, {"Set-Cookie", "a=1"}}},
        HeadCase{"names_and_order_as_received",
                 "HTTP/1.1 302 Found\r\nset-cookie: a=1\r\nLocation: /x\r\nSET-COOKIE: b=2\r\n\r\n",
                 302,
                 {{"set-cookie", "a=1"}, {"Location", "/x"}, {"SET-COOKIE", "b=2"}}},
        HeadCase{"blanks_around_names_and_values",
                 "HTTP/1.0 404 Not Found\r\nX-A \t:  a b \t\r\n\r\n",
                 404,
                 {{"X-A", "a b"}}},
        HeadCase{"no_reason_phrase", "HTTP/1.1 204\r\n\r\n", 204, {}},
        HeadCase{"bare_lf_line_ends", "HTTP/1.1 200 OK\nX-A: 1\n\n", 200, {{"X-A", "1"}}},
        HeadCase{"value_with_colons",
                 "HTTP/1.1 302 Found\r\nLocation: http://h:81/a\r\n\r\n",
                 302,
                 {{"Location", "http://h:81/a"}}},
        HeadCase{"empty_value", "HTTP/1.1 200 OK\r\nX-Empty:\r\n\r\n", 200, {{"X-Empty", ""}}},
        HeadCase{"line_without_colon_ignored",
                 "HTTP/1.1 200 OK\r\nnonsense\r\nX-A: 1\r\n\r\n",
                 200,
                 {{"X-A", "1"}}},
        HeadCase{"folded_line",
                 "HTTP/1.1 200 OK\r\nX-Folded: a\r\n b\rc\r\n\tz\r\nX-B: 2\r\n\r\n",
                 200,
                 {{"X-Folded", "a b c z"}, {"X-B", "2"}}},
        HeadCase{"bare_cr_in_cookie",
                 "HTTP/1.1 200 OK\r\nSet-Cookie: a=b\rX-Injected: 1\r\n\r\n",
                 200,
                 {{"Set-Cookie", "a=b X-Injected: 1"}}},
        HeadCase{"fuzz_input_bare_cr_in_header",
                 FuzzInput("bare-cr-in-header"),
                 200,
                 {{"Transfer-Encoding", "chunked  302 Found"}}},
        HeadCase{"interim_head_then_final",
                 "HTTP/1.1 100 Continue\r\nX-Interim: 1\r\n\r\nHTTP/1.1 200 OK\r\nX-Final: 1\r\n\r\n",
                 100,
                 {{"X-Interim", "1"}}},
        HeadCase{"status_not_three_digits", "HTTP/1.1 2000 Odd\r\n\r\n", 0, {}},
        HeadCase{"status_not_a_number", "HTTP/1.1 abc\r\n\r\n", 0, {}}),
    [](const testing::TestParamInfo<HeadCase>& row) { return std::string(row.param.name); });

TEST(AnswerHeadReader, AStatusLineStartsANewHead) {
  AnswerHeadReader reader;
  for (const char* line : {"HTTP/1.1 100 Continue\r\n", "X-Interim: 1\r\n"})
    EXPECT_FALSE(reader.TakeLine(line));
  EXPECT_TRUE(reader.TakeLine("\r\n"));
  EXPECT_EQ(reader.Head().status, 100);
  for (const char* line : {"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Basic\r\n"})
    EXPECT_FALSE(reader.TakeLine(line));
  EXPECT_TRUE(reader.TakeLine("\r\n"));
  EXPECT_EQ(reader.Head().status, 401);
  EXPECT_EQ(reader.Head().headers, (Fields{{"WWW-Authenticate", "Basic"}}));
}

}  // namespace
}  // namespace update
