// SPDX-License-Identifier: GPL-3.0-or-later
// The relation between game time and the wall clock: speed, pauses and resynchronising.
#include "hosts/sdl/wall_clock.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(WallClock, SpeedScalesGameTimeAgainstTheWallClock) {
    struct Case {
        int speedPercent;
        std::int64_t wallForOneSecondUs;
    };
    for (const Case c : {Case{100, 1'000'000}, Case{200, 500'000}, Case{25, 4'000'000}, Case{400, 250'000}}) {
        WallClock clock;
        clock.speedPercent = c.speedPercent;
        // Both anchor values are nonzero, so the checks fail if speed scales absolute time instead
        // of the span since the anchor: at 25%, game 4 s is 1 s past it, due at wall 10 s + 4 s =
        // 14 s.
        clock.anchor(3'000'000, 10'000'000);
        EXPECT_EQ(clock.wallAt(4'000'000), 10'000'000 + c.wallForOneSecondUs) << c.speedPercent << "%";
        EXPECT_DOUBLE_EQ(clock.gameAt(10'000'000 + c.wallForOneSecondUs), 4'000'000) << c.speedPercent << "%";
    }
}

TEST(WallClock, APauseDelaysEverythingStillToComeByItsLength) {
    WallClock clock;
    clock.anchor(0, 1'000'000);
    const unsigned generation = clock.generation;
    clock.shift(700'000);
    // 1,000,000 anchor + 700,000 pause + 30,000 of game time.
    EXPECT_EQ(clock.wallAt(30'000), 1'730'000);
    EXPECT_EQ(clock.generation, generation) << "a pause is no jump for the audio stream";
}

TEST(WallClock, FallingMoreThanAQuarterSecondBehindResynchronises) {
    WallClock clock;
    clock.anchor(0, 0);
    // Game time 30,000 was due at wall 30,000, so 280,000 is exactly 250,000 late: the limit
    // itself does not resynchronise, and the mapping stays as it was.
    EXPECT_FALSE(clock.resyncIfBehind(30'000, 280'000)) << "250 ms behind still catches up";
    EXPECT_EQ(clock.wallAt(30'000), 30'000);
    const unsigned generation = clock.generation;
    EXPECT_TRUE(clock.resyncIfBehind(30'000, 281'000));
    EXPECT_EQ(clock.wallAt(30'000), 281'000) << "the game's time is due now, not in the past";
    // Later times count from the new anchor: 281,000 + (60,000 - 30,000).
    EXPECT_EQ(clock.wallAt(60'000), 311'000);
    // Unlike a pause, a resync changes the generation.
    EXPECT_NE(clock.generation, generation);
}

}  // namespace
}  // namespace vorlane
