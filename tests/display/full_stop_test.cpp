// The full stop the default error display adds.
#include "display/full_stop.h"

#include <gtest/gtest.h>

namespace {

// A full stop follows only a last character above '.' (46): '!' is 33 and '%' is 37, so both stay
// bare, as does empty text.
TEST(WithFullStopTest, AddsOnlyAfterCharactersAboveFullStop) {
  EXPECT_EQ(display::WithFullStop("Not enough timers available"), "Not enough timers available.");
  EXPECT_EQ(display::WithFullStop("Done."), "Done.");
  EXPECT_EQ(display::WithFullStop("Really!"), "Really!");
  EXPECT_EQ(display::WithFullStop("50%"), "50%");
  EXPECT_EQ(display::WithFullStop("失败"), "失败.");
  EXPECT_EQ(display::WithFullStop(""), "");
}

}  // namespace
