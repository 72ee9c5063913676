// Symbolic links to directories for the tests of the installation's link checks, in both builds.
// Under wine, whose own link calls make nothing, the host system makes and removes them; wine then
// shows them as links.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// Makes link, a symbolic link to the directory target. Whether one was made (Windows lets only
// some users make them).
bool MakeDirectoryLink(const std::filesystem::path& link, const std::filesystem::path& target);

// Removes a link MakeDirectoryLink made, never what it leads to.
void RemoveDirectoryLink(const std::filesystem::path& link);

// The error text a file gets when a directory level on its way is a link.
std::string LinkedLevelText();

}  // namespace testing_support
