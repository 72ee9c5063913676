// Where a commit goes that cannot be completed (its journal unreadable, or a step refused both
// ways): its journal and every temporary file of the install tree, moved unchanged into one folder
// in the install directory, so that nothing that may be the only copy of a product file is ever
// deleted on a guess, and later runs go on with a clean tree. Only the newest such folder is kept.
#pragma once

#include <filesystem>
#include <string_view>

namespace update {

// The folder's name: the journal's, ".set-aside-" and 8 random letters. Journals set aside by
// earlier versions bear it too, as files.
bool IsSetAsideName(std::string_view name);

// The journal's name or a set-aside folder's: what the sweep and the walks for temporary files never
// enter.
bool IsCommitRecordName(std::string_view name);

// Whether journals set aside beside it by earlier versions are left in root.
bool SetAsideJournalsLeft(const std::filesystem::path& root);

// Moves root's journal (whatever stands at its name), the journals earlier versions set aside and
// every temporary file below root (kept at its relative path) into a set-aside folder, the journal
// last; then removes every older such folder. A folder an interrupted run left without its journal
// is filled instead of a new one. Returns the folder. Throws the failure: the journal then stays.
std::filesystem::path SetAsideInterruptedCommit(const std::filesystem::path& root);

}  // namespace update
