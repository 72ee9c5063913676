// The application title from the executable's path.
#include "display/app_title.h"

#include <gtest/gtest.h>

namespace {

// Runs display::ApplicationTitle over a table of paths, each paired with the title it must give.
struct TitleCase {
  const char* path;
  const char* title;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, DerivedFromFileName) {
  EXPECT_EQ(display::ApplicationTitle(GetParam().path), GetParam().title);
}

// Both slashes end a folder, and the name is cut at its first dot: Kelvor.Updater.exe gives
// Kelvor, .hidden nothing. Letters after the first are lowered, beyond ASCII too.
INSTANTIATE_TEST_SUITE_P(Names, ApplicationTitleTest,
                         ::testing::Values(TitleCase{"/opt/zarvo/updater", "updater"},
                                           TitleCase{"/opt/zarvo/UPDATER.EXE", "Updater"},
                                           TitleCase{"C:\\Zarvo\\Kelvor.Updater.exe", "Kelvor"},
                                           TitleCase{"/x/ÄÖÜ.bin", "Äöü"},
                                           TitleCase{"/x/升级程序", "升级程序"},
                                           TitleCase{"/x/.hidden", ""}));

}  // namespace
