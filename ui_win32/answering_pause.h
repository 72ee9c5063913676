// The pauses of the commit, its undo and recovery while a file is held for a moment (busy_retry.h),
// spent handling the window's messages instead of sleeping: the window repaints and Windows never
// takes it for hung. A close request then only posts the quit, as at any time during the run: the
// commit goes on whole and the program ends after the run.
#pragma once

#include <chrono>

namespace ui {

// Handles messages as they come until pause has passed. Needs the application object.
void PauseAnswering(std::chrono::milliseconds pause);

// Whether such a pause is under way: the end of the session then waits for the commit.
bool PausingTheCommit();

}  // namespace ui
