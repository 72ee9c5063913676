// Leaves out every wait for the disk (flushes, write-back) for as long as the process runs: it says
// nothing about hostile input and would cost most of the executions of a target that writes.
#pragma once

namespace fuzzing {

void SkipDiskWaits();

}  // namespace fuzzing
