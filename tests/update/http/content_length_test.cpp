// Content-Length as the client and both transports read it (RFC 9112 6.3): what the response
// reports, and which answers cannot be framed (the transport then fails as for a malformed answer).
#include "update/http/content_length.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace update {
namespace {

struct LengthCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> fields;
  std::int64_t reported;
  bool get_can_be_framed;              // a 200 answer to GET
  std::optional<std::int64_t> framed;  // the length a complete 200 body to GET must have
};

std::ostream& operator<<(std::ostream& out, const LengthCase& c) { return out << c.name; }

class ContentLengthRows : public testing::TestWithParam<LengthCase> {};

TEST_P(ContentLengthRows, ReportAndFrame) {
  const LengthCase& c = GetParam();
  const AnswerHead get{200, c.fields};
  EXPECT_EQ(ReportedContentLength(get), c.reported);
  EXPECT_EQ(HasValidFraming(get, false), c.get_can_be_framed);
  EXPECT_EQ(FramedBodyLength(get, false), c.framed);
  // A HEAD answer frames no body: whatever its Content-Length, it never fails.
  EXPECT_TRUE(HasValidFraming(get, true));
  EXPECT_EQ(FramedBodyLength(get, true), std::nullopt);
}

constexpr std::int64_t kLargest = 9223372036854775807;

INSTANTIATE_TEST_SUITE_P(
    Cases, ContentLengthRows,
    testing::Values(
        LengthCase{"absent", {}, 0, true, std::nullopt},
        LengthCase{"decimal", {{"Content-Length", "1000"}}, 1000, true, 1000},
        LengthCase{"zero", {{"content-length", "0"}}, 0, true, 0},
        LengthCase{"largest", {{"Content-Length", "9223372036854775807"}}, kLargest, true, kLargest},
        LengthCase{"two_equal", {{"Content-Length", "2"}, {"Content-Length", "2"}}, 2, true, 2},
        LengthCase{"equal_list", {{"Content-Length", "2, 2"}}, 2, true, 2},
        LengthCase{"list_with_empty_element", {{"Content-Length", "2,,"}}, 2, true, 2},
        LengthCase{"letters", {{"Content-Length", "abc"}}, 0, false, std::nullopt},
        LengthCase{"negative", {{"Content-Length", "-5"}}, 0, false, std::nullopt},
        LengthCase{"hexadecimal", {{"Content-Length", "0x10"}}, 0, false, std::nullopt},
        LengthCase{"digits_then_letters", {{"Content-Length", "12abc"}}, 0, false, std::nullopt},
        LengthCase{"plus_sign", {{"Content-Length", "+5"}}, 0, false, std::nullopt},
        LengthCase{"empty", {{"Content-Length", ""}}, 0, false, std::nullopt},
        LengthCase{"past_largest", {{"Content-Length", "9223372036854775808"}}, 0, false, std::nullopt},
        LengthCase{
            "two_different", {{"Content-Length", "5"}, {"Content-Length", "2"}}, 0, false, std::nullopt},
        LengthCase{"different_list", {{"Content-Length", "5, 2"}}, 0, false, std::nullopt},
        LengthCase{
            "valid_then_invalid", {{"Content-Length", "5"}, {"Content-Length", "x"}}, 0, false, std::nullopt},
        // Transfer-Encoding overrides a valid Content-Length for framing (RFC 9112 6.3 item 3); an
        // invalid one still marks the answer as malformed.
        LengthCase{
            "chunked", {{"Transfer-Encoding", "chunked"}, {"Content-Length", "7"}}, 7, true, std::nullopt},
        LengthCase{"chunked_invalid",
                   {{"Transfer-Encoding", "chunked"}, {"Content-Length", "0x7"}},
                   0,
                   false,
                   std::nullopt}),
    [](const testing::TestParamInfo<LengthCase>& row) { return std::string(row.param.name); });

// 1xx, 204 and 304 answers carry no body (RFC 9112 6.3 item 1), so nothing needs framing.
TEST(ContentLength, AnswersWithoutABodyNeverFail) {
  for (const int status : {100, 204, 304}) {
    SCOPED_TRACE(status);
    const AnswerHead head{status, {{"Content-Length", "abc"}}};
    EXPECT_FALSE(CarriesBody(head, false));
    EXPECT_TRUE(HasValidFraming(head, false));
    EXPECT_EQ(FramedBodyLength(head, false), std::nullopt);
  }
  for (const int status : {200, 302, 401, 404, 500}) {
    SCOPED_TRACE(status);
    EXPECT_TRUE(CarriesBody(AnswerHead{status, {}}, false));
    EXPECT_FALSE(CarriesBody(AnswerHead{status, {}}, true));
  }
}

}  // namespace
}  // namespace update
