// The directories an installation makes, recorded in the install directory before it makes them,
// so that a run after a crash removes those a killed run left empty. A directory that was there
// before is never recorded, so never removed. The record goes as soon as the directories are the
// product's: when the commit is complete, before its journal goes, so that a run finding the record
// without a journal knows that no commit of those directories completed. A run finding both
// completes the journal first: forward, the directories are the product's and the record goes;
// back, the record stays for the sweep.
#pragma once

#include <filesystem>
#include <vector>

namespace update {

inline constexpr char kMadeDirectoriesName[] = ".kelvor-made-directories";

// Records directories (below root, each after its parent) about to be made, whole or absent, in
// place of any record left. Whether it could: a directory made unrecorded is at worst one a crash
// leaves behind.
bool TryRecordMadeDirectories(const std::filesystem::path& root,
                              const std::vector<std::filesystem::path>& directories);

// Drops root's record: its directories are the product's now, or gone.
void ForgetMadeDirectories(const std::filesystem::path& root);

// Removes every recorded directory of root that is empty, deepest first, never through a link
// (one that holds anything stays), then the record.
// Failures are passed over: a directory that stays is only an empty one.
void RemoveEmptyMadeDirectories(const std::filesystem::path& root);

}  // namespace update
