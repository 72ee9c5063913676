// The phases of one updater run (start-up, download, save, unpack, delete, start of the product),
// read from the times of the system calls that mark their borders in an strace log, with the time
// each spent waiting for flushes to the disk.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Phase {
  std::string name;  // several names joined with " + " where a border between them was not seen
  double seconds = 0;
  double flush_seconds = 0;  // in fsync, fdatasync and syncfs calls that ended in the phase
};

// The strace command line that writes the log PhasesFromTrace reads (followed by the program).
std::vector<std::string> PhaseTraceCommand(const std::string& log_file);

// Reads `strace -f -ttt -T` output: the phases between the borders found, in order. Empty when the
// log holds no run of a program.
std::vector<Phase> PhasesFromTrace(const std::string& log_text);

}  // namespace bench
