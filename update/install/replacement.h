// Replacing one product file under the journal, and putting it back: the same steps for the commit
// and for the recovery that completes it after a crash, so that both take the same road on every
// system (on Windows a file another program holds open is moved aside rather than replaced in one
// step). Each step can be repeated from wherever a crash left the files: it looks at what stands
// at the three names of the journal's line first.
#pragma once

#include <filesystem>
#include <optional>

#include "update/install/commit_journal.h"
#include "update/platform/busy_retry.h"

namespace update {

// Whether file, a plain file and not a link, holds content. Without the content (a journal of the
// first format) a plain file is all that can be asked. Throws EFExamineError when file cannot be
// looked at (platform.h, ExamineStatus); a file that cannot be read holds nothing.
bool HoldsContent(const std::filesystem::path& file, const std::optional<StagedContent>& content);

// Moves line's staged file onto its target, the old file kept under the backup name meanwhile (a
// second name, or the file itself moved aside), so that the target's name holds its whole old or
// whole new content at every instant but the one a move aside leaves. Throws EFCreateError naming
// the target.
void MoveIn(const JournalEntry& line, platform::BusyRetry& retry);

// Gives line's target its old content back: the backup returns to its name, the new file going
// back to its staged name first; a backup that is only a second name of a target still old goes.
// A new file (no backup) returns to its staged name, whatever it holds.
// Throws EFCreateError naming the target.
//
// Both throw EFExamineError when one of the names cannot be looked at: what stands there decides
// each step, and a name that cannot be reached is never taken for one that is missing.
void PutBack(const JournalEntry& line, platform::BusyRetry& retry);

}  // namespace update
