// The pauses of the commit, its undo and recovery while a file is held for a moment (busy_retry.h),
// spent running the event loop instead of sleeping: the window repaints and answers. A close
// request then only requests the quit, as at any time during the run: the commit goes on whole and
// the program ends after the run.
#pragma once

#include <chrono>

namespace ui {

// Handles events as they come until pause has passed.
void PauseAnswering(std::chrono::milliseconds pause);

}  // namespace ui
