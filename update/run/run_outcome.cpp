// The run's outcome for scripts; see run_outcome.h.
#include "update/run/run_outcome.h"

#include "update/platform/standard_error.h"

namespace update {
namespace {

constexpr char kProgram[] = "updater: ";

// kNotRun, and a value outside the enumeration, leave the switch for the last return, so the
// result is never null.
const char* Words(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kHandedOver:
      return "product started";
    case RunOutcome::kNoticeShown:
      return "notice shown, this system is not updated";
    case RunOutcome::kStatusNot200:
      return "nothing installed, status not 200";
    case RunOutcome::kFailureShown:
      return "failure shown";
    case RunOutcome::kAnotherUpdate:
      return "another update is running";
    case RunOutcome::kNotRun:
      break;
  }
  return "ended before the update finished";
}

}  // namespace

// The notice shares 0 with a started product; a script can tell the two apart only by the line on
// standard error.
int ExitStatus(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kHandedOver:
    case RunOutcome::kNoticeShown:
      return 0;
    case RunOutcome::kStatusNot200:
      return kExitStatusNot200;
    case RunOutcome::kFailureShown:
      return kExitFailureShown;
    case RunOutcome::kAnotherUpdate:
      return kExitAnotherUpdate;
    case RunOutcome::kNotRun:
      break;
  }
  return kExitNotRun;
}

// An address takes precedence: with url set, message and cause are left out. A cause without a
// message is dropped too.
std::string OutcomeLine(const RunReport& report) {
  std::string line = std::string(kProgram) + Words(report.outcome);
  if (!report.url.empty()) return line + ": " + report.url + " " + std::to_string(report.status);
  if (report.message.empty()) return line;
  line += ": \"" + report.message + "\"";
  if (!report.cause.empty()) line += "; cause: " + report.cause;
  return line;
}

std::string SignalLine(int signal_number) {
  return std::string(kProgram) + "ended by signal " + std::to_string(signal_number);
}

int EndOfProgram(RunOutcome outcome, int ending_signal) {
  // A signal outranks whatever outcome the run had: signal 15 gives the line "updater: ended by
  // signal 15" and status 143.
  if (ending_signal != 0) {
    ReportOnStandardError(SignalLine(ending_signal));
    return kExitSignalBase + ending_signal;
  }
  // AutoUpdate passes the other outcomes to its report step itself, but returns kNotRun unreported
  // after an EAbort; a second line for the others would repeat them.
  if (outcome == RunOutcome::kNotRun) ReportOnStandardError(OutcomeLine(RunReport{}));
  return ExitStatus(outcome);
}

std::string OneLine(const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string line;
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be negative, count as a control
    // character and index kHex below its start.
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable.
    if (byte >= 0x20 && byte != 0x7f) {
      line += c;
    } else {
      line += "\\x";
      // High digit first: a line feed, 0x0a, gives 0 and then a, written \x0a.
      line += kHex[byte >> 4];
      line += kHex[byte & 0xf];
    }
  }
  return line;
}

// A folder or file name in a cause can hold a line break: escaped, one outcome stays one line that
// no name can forge another after.
void ReportOnStandardError(const std::string& line) { platform::WriteStandardError(OneLine(line) + "\n"); }

}  // namespace update
