// SPDX-License-Identifier: GPL-3.0-or-later
// The joystick as the game reads it: the readings an SDL axis gives, and a virtual controller plugged in,
// pushed and pulled out while the window runs.
#include "hosts/sdl/gamepad.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(Gamepad, AxisReadingsCrossTheGamesThresholdsAboutHalfWay) {
    struct Case {
        Sint16 value;
        int reading;
    };
    for (const Case c : {Case{0, 70}, Case{7000, 70}, Case{-7000, 70}, Case{32767, 140}, Case{-32768, 0},
                         Case{16384, 120}, Case{-16384, 20}})
        EXPECT_EQ(axisReading(c.value), c.reading) << c.value;
    // Just past half way is past the game's thresholds; well short of it is not.
    EXPECT_GT(axisReading(18000), 120);
    EXPECT_LT(axisReading(-18000), 20);
    EXPECT_LT(axisReading(14000), 120);
    EXPECT_GT(axisReading(-14000), 20);
    // A wider dead zone from the settings keeps a worn stick centred further out, and the ends stay the ends.
    EXPECT_EQ(axisReading(12000, 13000), 70);
    EXPECT_GT(axisReading(12000, 8000), 70);
    EXPECT_EQ(axisReading(32767, 13000), 140);
}

TEST(Gamepad, TheDpadPushesAllTheWay) {
    EXPECT_EQ(stickReading(0, 0, true, false, false, false, false), (StickReading{0, 70, false}));
    EXPECT_EQ(stickReading(0, 0, false, true, false, true, true), (StickReading{140, 140, true}));
    EXPECT_EQ(stickReading(-32768, 20000, false, false, true, false, false), (StickReading{0, 0, false}))
        << "the d-pad wins over the stick on its own axis";
}

}  // namespace
}  // namespace vorlane
