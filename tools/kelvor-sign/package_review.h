// What the tool says about a package beyond the updater's own refusals: packages the updater takes
// but that go wrong afterwards, in every installation that takes them. Refusals stop sign and pack
// (and make verify fail); warnings are printed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/kelvor-sign/package_contents.h"

namespace kelvor_sign {

struct PackageReview {
  std::vector<std::string> refusals;
  std::vector<std::string> warnings;
};

// public_key: the base64 text of the key the package is signed with. The updater's own program in
// the package without that text (a build without the key, or with other keys) is a refusal unless
// updater_without_key, a warning then: every installation that takes the package would refuse every
// later package signed with the key.
PackageReview ReviewPackage(const std::vector<PackageEntry>& entries, std::string_view public_key,
                            bool updater_without_key);

// Throws update::Exception naming the package and the review's first refusal, when it has one.
void RefuseReviewed(const PackageReview& review, const std::string& name);

}  // namespace kelvor_sign
