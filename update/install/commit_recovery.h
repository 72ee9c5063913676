// Completing a commit that a crash or a power cut interrupted, and sweeping what interrupted runs
// left. The journal tells each staged file's size and CRC-32: a staged file that still holds them,
// checked again right before it is moved, is moved in, and the product ends up entirely new, as the
// commit would have left it. When one cannot be (its staged file gone, cut short or replaced by a
// link, its move refused), or the journal is of the first format, which proves no staged file,
// every target gets its old content back instead: entirely old, never mixed.
#pragma once

#include <filesystem>

namespace update {

// Whether root holds anything recovery or the sweep would act on: a journal (or anything at its
// name), journals set aside by earlier versions, temporary files, the list of made directories.
bool InterruptedWorkLeft(const std::filesystem::path& root);

// Completes the journal in root, forward or back; nothing to do without one. A backup is removed
// only once its target holds the new content, or when it is a second name of the old one. Throws
// the failure, naming the journal or the product file. A journal that cannot be read or completed
// either way is set aside with every temporary file (set_aside.h), and the failure then names the
// folder too; one that cannot even be set aside stays for the next run. A name that cannot be looked
// at or a journal that cannot be read (EFExamineError) concludes nothing: everything stays as it is
// for the next run.
void CompleteInterruptedCommit(const std::filesystem::path& root);

// Removes staged files and backups that earlier runs left anywhere below root, never following a
// link (one named like them is removed itself) and never inside a set-aside folder, then the
// directories a killed run made that are left empty (made_directories.h); journals earlier versions
// set aside are set aside in the folder with the temporary files first. Only with no journal left:
// a file is removed only when nothing may need it. Failures are passed over: what stays is swept
// next time.
void RemoveLeftovers(const std::filesystem::path& root);

}  // namespace update
