// Completing a commit that a crash or a power cut interrupted. Every staged file a journal names
// was complete and on the disk before the journal was written, so the commit is finished forward:
// the product ends up entirely new, as the commit would have left it.
#pragma once

#include <filesystem>

namespace update {

// Moves each staged file the journal in root still names onto its target, flushes, then removes
// the journal and the backups. Nothing to do without a journal. Throws the failure, naming the
// journal or the product file that could not be completed; the journal then stays for a later try.
void CompleteInterruptedCommit(const std::filesystem::path& root);

}  // namespace update
