// Which log-on schemes a 401 answer offers, and the one the client answers with: the strongest
// the transport can perform with a password, so Negotiate is passed over where it cannot.
#include "update/http/auth_challenges.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/environment_locale.h"

namespace update {
namespace {

// A namespace-scope initialiser, so the call is made before a test body in this file runs, without
// a fixture.
const bool kLocale = testing_support::AdoptEnvironmentLocale();

using Schemes = std::vector<AuthScheme>;

struct ChallengeCase {
  const char* name;
  std::vector<std::string> fields;  // WWW-Authenticate values
  // In order of appearance across the fields; a scheme with no enumerator is left out, so the list
  // may be empty.
  Schemes offered;
};

// gtest prints a failing row through this, by name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const ChallengeCase& c) { return out << c.name; }

class Challenges : public testing::TestWithParam<ChallengeCase> {};

TEST_P(Challenges, NameTheOfferedSchemesInOrder) {
  // The unrelated header comes first, so challenges must be picked by field name; each value then
  // becomes a field of its own, as in a repeated header.
  AnswerHead head{401, {{"Content-Type", "text/html"}}};
  for (const std::string& value : GetParam().fields) head.headers.emplace_back("WWW-Authenticate", value);
  EXPECT_EQ(OfferedSchemes(head), GetParam().offered);
}

using enum AuthScheme;

// A comma separates both challenges and parameters, except inside quotes. In escaped_quote the
// realm is a", NTLM: the backslashed quote doesn't close the string, so NTLM stays text and only
// the Negotiate after the real closing quote counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, Challenges,
    testing::Values(
        ChallengeCase{"none", {}, {}}, ChallengeCase{"basic", {"Basic realm=\"updates\""}, {kBasic}},
        ChallengeCase{"negotiate_and_basic", {"Negotiate, Basic realm=\"updates\""}, {kNegotiate, kBasic}},
        ChallengeCase{
            "separate_fields", {"NTLM", "Digest realm=\"r\", nonce=\"n\", qop=\"auth\""}, {kNtlm, kDigest}},
        ChallengeCase{"comma_inside_quotes", {"Digest realm=\"a, NTLM\", nonce=\"b\""}, {kDigest}},
        ChallengeCase{"escaped_quote", {"Basic realm=\"a\\\", NTLM\", Negotiate"}, {kBasic, kNegotiate}},
        ChallengeCase{"blanks_around_equals", {"Digest realm = \"r\" , Basic"}, {kDigest, kBasic}},
        ChallengeCase{
            "token68", {"Negotiate YIIBhwYGKwYBBQUCoIIBezCCAXegDTAL==, basic"}, {kNegotiate, kBasic}},
        ChallengeCase{"unknown_left_out", {"Bearer realm=\"x\", Passport1.4, BASIC"}, {kBasic}},
        ChallengeCase{"lower_case", {"ntlm"}, {kNtlm}}),
    [](const testing::TestParamInfo<ChallengeCase>& row) { return std::string(row.param.name); });

TEST(StrongestScheme, PassesOverWhatTheTransportCannotPerform) {
  const auto all = [](AuthScheme) { return true; };
  const auto without_negotiate = [](AuthScheme scheme) { return scheme != kNegotiate; };
  const auto basic_only = [](AuthScheme scheme) { return scheme == kBasic; };
  // The stronger scheme is listed last, so taking the first one offered would fail here.
  EXPECT_EQ(StrongestScheme({kBasic, kNegotiate}, all), kNegotiate);
  EXPECT_EQ(StrongestScheme({kBasic, kNegotiate}, without_negotiate), kBasic);
  // Digest precedes NTLM in the offer yet NTLM wins: rank decides, not position.
  EXPECT_EQ(StrongestScheme({kNegotiate, kDigest, kNtlm, kBasic}, without_negotiate), kNtlm);
  EXPECT_EQ(StrongestScheme({kNegotiate}, without_negotiate), kNone);
  EXPECT_EQ(StrongestScheme({kDigest, kNtlm}, basic_only), kNone);
  EXPECT_EQ(StrongestScheme({}, all), kNone);
}

}  // namespace
}  // namespace update
