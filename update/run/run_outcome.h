// How a run ended, as a script reads it: the process's exit status and one line on standard error.
// The window shows the same ends as before; this is what the program tells a launcher or a
// deployment script beside it, and nothing of it is written to disk.
#pragma once

#include <string>

namespace update {

enum class RunOutcome {
  kNotRun,         // the program ended before a run reached an end (closed in its first second)
  kHandedOver,     // status 200, installed, the product started
  kNoticeShown,    // the system is not updated: the notice panel
  kStatusNot200,   // the download's status was not 200: nothing installed
  kFailureShown,   // a failure's box
  kAnotherUpdate,  // another updater holds this folder
};

struct RunReport {
  RunOutcome outcome = RunOutcome::kNotRun;
  // The package address without its user information, and the download's final status.
  std::string url;
  int status = 0;
  // The box's text, exactly as shown, and what lies behind it.
  std::string message;
  std::string cause;
};

// Exit statuses besides these: 0 for the product started or the notice, and 128 + N for a signal N
// that ended the program, as shells report it.
inline constexpr int kExitFailureShown = 1;
inline constexpr int kExitStatusNot200 = 2;
inline constexpr int kExitAnotherUpdate = 3;
inline constexpr int kExitNotRun = 4;
inline constexpr int kExitSignalBase = 128;

int ExitStatus(RunOutcome outcome);

// The program's exit status once its loop has ended, after the run's outcome (kNotRun when none
// ran) or the signal that ended it (0: none). Reports on standard error what the run has not.
int EndOfProgram(RunOutcome outcome, int ending_signal);

// "updater: <outcome>: <address> <status>" or "updater: <outcome>: <box text>; cause: <cause>",
// without a line end.
std::string OutcomeLine(const RunReport& report);
// "updater: ended by signal <n>".
std::string SignalLine(int signal_number);
// text with its control characters written as \xNN, so that it stays one line.
std::string OneLine(const std::string& text);

// Writes line and a line end to standard error, when the process has one; never fails.
void ReportOnStandardError(const std::string& line);

}  // namespace update
