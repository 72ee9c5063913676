// The exit status and the line on standard error for each way the program can end.
#include "update/run/run_outcome.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace update {
namespace {

struct OutcomeRow {
  const char* name;
  RunReport report;
  int exit_status;
  const char* line;
};

std::ostream& operator<<(std::ostream& out, const OutcomeRow& row) { return out << row.name; }

class RunOutcomeTest : public testing::TestWithParam<OutcomeRow> {};

TEST_P(RunOutcomeTest, HasItsExitStatusAndLine) {
  const OutcomeRow& row = GetParam();
  EXPECT_EQ(ExitStatus(row.report.outcome), row.exit_status);
  EXPECT_EQ(OutcomeLine(row.report), row.line);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunOutcomeTest,
    testing::Values(
        OutcomeRow{"HandedOver",
                   {RunOutcome::kHandedOver, "https://h/kelvor.zip", 200, "", ""},
                   0,
                   "updater: product started: https://h/kelvor.zip 200"},
        OutcomeRow{"Notice",
                   {RunOutcome::kNoticeShown, "", 0, "", ""},
                   0,
                   "updater: notice shown, this system is not updated"},
        OutcomeRow{"FailureWithoutCause",
                   {RunOutcome::kFailureShown, "", 0, "Stream read error", ""},
                   1,
                   "updater: failure shown: \"Stream read error\""},
        OutcomeRow{"StatusNot200",
                   {RunOutcome::kStatusNot200, "https://h/kelvor.zip", 304, "", ""},
                   2,
                   "updater: nothing installed, status not 200: https://h/kelvor.zip 304"},
        OutcomeRow{"AnotherUpdate",
                   {RunOutcome::kAnotherUpdate, "", 0, "Another update is running in this folder",
                    "/w/.kelvor-update.lock"},
                   3,
                   "updater: another update is running: \"Another update is running in this folder\"; cause: "
                   "/w/.kelvor-update.lock"},
        // Closed in its first second, or the session ended during the transfer (Windows).
        OutcomeRow{
            "NotRun", {RunOutcome::kNotRun, "", 0, "", ""}, 4, "updater: ended before the update finished"}),
    [](const testing::TestParamInfo<OutcomeRow>& row) { return std::string(row.param.name); });

TEST(SignalLineTest, NamesTheSignal) { EXPECT_EQ(SignalLine(15), "updater: ended by signal 15"); }

// A folder name with a line break in the cause cannot forge a second outcome line.
TEST(OneLineTest, WritesControlCharactersAsEscapes) {
  EXPECT_EQ(OneLine("cause: /tmp/a\nupdater: product started: x 200"),
            "cause: /tmp/a\\x0aupdater: product started: x 200");
  EXPECT_EQ(OneLine(std::string("t\tab\x7f\x1b") + '\0'), "t\\x09ab\\x7f\\x1b\\x00");
  EXPECT_EQ(OneLine("C:\\w\\.kelvor-update.lock \xe4\xb8\xad"), "C:\\w\\.kelvor-update.lock \xe4\xb8\xad");
}

}  // namespace
}  // namespace update
