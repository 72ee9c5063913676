// See package_review.h.
#include "tools/kelvor-sign/package_review.h"

#include <algorithm>
#include <map>

#include "tools/kelvor-sign/package_file.h"
#include "update/exceptions.h"
#include "update/install/installation.h"
#include "update/install/zip_entry_path.h"
#include "update/run/settings.h"
#include "update/text/ascii.h"

namespace kelvor_sign {
namespace {

// A folder path of an entry this long leaves too little of the updater's limit for the
// installation's own folder.
constexpr std::size_t kLongDirectoryPart = 200;

std::string Entry(const PackageEntry& entry) { return "entry \"" + entry.name + "\""; }

void ReviewUpdater(const PackageEntry& entry, std::string_view public_key, bool updater_without_key,
                   PackageReview& review) {
  if (entry.is_directory || !IsUpdaterProgram(entry.relative) || public_key.empty()) return;
  const bool has_key = std::search(entry.data.begin(), entry.data.end(), public_key.begin(),
                                   public_key.end()) != entry.data.end();
  if (has_key) return;
  const std::string text = Entry(entry) + " is an updater built without the key " + std::string(public_key) +
                           ": every installation that takes the package would refuse every later package "
                           "signed with it. Build the updater with this key in its key list";
  if (updater_without_key) {
    review.warnings.push_back(text);
  } else {
    review.refusals.push_back(text + ", or give --updater-without-this-key if that is meant");
  }
}

void ReviewNames(const std::vector<PackageEntry>& entries, PackageReview& review) {
  std::map<std::string, const PackageEntry*> exact;
  std::map<std::string, const PackageEntry*> folded;
  for (const PackageEntry& entry : entries) {
    const std::string path = entry.relative.generic_string();
    if (const auto [it, fresh] = exact.emplace(path, &entry); !fresh) {
      if (!entry.is_directory || !it->second->is_directory) {
        review.refusals.push_back(Entry(entry) + " lands on the same file as " + Entry(*it->second) + " (\"" +
                                  path + "\"): one of them would be lost");
      }
    } else if (const auto [other, new_name] = folded.emplace(update::text::ToLower(path), &entry);
               !new_name) {
      review.warnings.push_back(Entry(entry) + " and " + Entry(*other->second) +
                                " differ only in case: on Windows they are one file");
    }
  }
}

}  // namespace

PackageReview ReviewPackage(const std::vector<PackageEntry>& entries, std::string_view public_key,
                            bool updater_without_key) {
  PackageReview review;
  ReviewNames(entries, review);
  for (const PackageEntry& entry : entries) {
    ReviewUpdater(entry, public_key, updater_without_key, review);
    if (IsRootName(entry.relative, update::kPackageFileName)) {
      review.refusals.push_back(Entry(entry) + " is named like the package the updater downloads (" +
                                update::kPackageFileName + "), which it deletes after installing");
    }
    if (IsRootName(entry.relative, update::kSettingsFileName)) {
      review.warnings.push_back(Entry(entry) + " replaces each installation's own settings (" +
                                update::kSettingsFileName +
                                ", its base address among them) with the same file everywhere");
    }
    const std::string folder =
        (entry.is_directory ? entry.relative : entry.relative.parent_path()).generic_string();
    if (folder.size() >= kLongDirectoryPart) {
      review.warnings.push_back(Entry(entry) + " has a folder path of " + std::to_string(folder.size()) +
                                " characters; the updater refuses a folder path of " +
                                std::to_string(update::zip::kMaxDirectoryPath) +
                                " characters or more, the installation's own folder included");
    }
  }
  return review;
}

void RefuseReviewed(const PackageReview& review, const std::string& name) {
  if (!review.refusals.empty()) throw update::Exception(QuotedPath(name) + ": " + review.refusals.front());
}

}  // namespace kelvor_sign
