// Completing a commit that a crash or a power cut interrupted, and sweeping what interrupted runs
// left. The journal tells each staged file's size and CRC-32: a staged file that still holds them
// is moved in, and the product ends up entirely new, as the commit would have left it. When one
// cannot be (its staged file gone, cut short or replaced by a link, its move refused), every
// target gets its old content back instead: entirely old, never mixed.
#pragma once

#include <filesystem>

namespace update {

// Completes the journal in root, forward or back; nothing to do without one. A backup is removed
// only once its target holds the new content, or when it is a second name of the old one. Throws
// the failure, naming the journal or the product file; the journal is then set aside
// (TrySetJournalAside), so that the failure is shown once and the next run goes on.
void CompleteInterruptedCommit(const std::filesystem::path& root);

// Removes staged files and backups that earlier runs left anywhere below root, never following a
// link (one named like them is removed itself) and never a file a journal set aside names, then
// the directories a killed run made that are left empty (made_directories.h). Only once no live
// journal is left. Failures are passed over: what stays is swept next time.
void RemoveLeftovers(const std::filesystem::path& root);

}  // namespace update
