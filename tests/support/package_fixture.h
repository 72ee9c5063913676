// A fresh current directory per test, and the hand-over run on a package given as bytes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, const std::string& text);

// Every entry under dir: a file's content, "<dir>" for a directory, "-> target" for a link.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& dir);

class PackageFixture : public testing::Test {
 protected:
  PackageFixture();
  // Runs InstallPackage on bytes in the current directory; "" on success, else the message.
  std::string Install(const std::string& bytes);

  const std::filesystem::path& work() const { return work_; }
  // The full path of a file of the current directory, as the failure texts name it.
  std::string Full(const std::string& relative) const { return (work_ / relative).string(); }
  int terminate_calls() const { return terminate_calls_; }

 private:
  TempDir dir_;
  std::filesystem::path work_;
  ScopedCurrentDir in_;
  int terminate_calls_ = 0;
};

}  // namespace testing_support
