/*
 * Reading column -1, left of the screen, gives -1.
 */
#include <gtest/gtest.h>

#include "platform/screen.hpp"

namespace vorlane {
TEST(Screen, PixelOutsideIsMinusOne) {
    Screen s;
    EXPECT_EQ(pixelColour(s, -1, 0), -1);
}
}  // namespace vorlane
