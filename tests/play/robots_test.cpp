// SPDX-License-Identifier: GPL-3.0-or-later
// The robots in really drawn rooms: patrolling and turning, chasing, the aim count, the beam and its reach.
#include <gtest/gtest.h>

#include <algorithm>

#include "play/stages.hpp"
#include "support/play_harness.hpp"

namespace vorlane {
namespace {

using test::PlayHarness;

struct Robots : PlayHarness {
    Robots(int room, int level) {
        state.level = level;
        applyLevelSettings(state);
        showRoom(room);
    }
    // The next random number drawn is `next` / 2^24.
    void nextDraw(std::uint32_t next) {
        // x' = x * 214013 + 1744579 (mod 2^24) is `next` for x = (next - 1744579) / 214013.
        std::uint32_t inverse = 214013;  // Newton's iteration for the inverse of an odd number mod 2^24
        for (int i = 0; i < 5; ++i) inverse *= 2 - 214013u * inverse;
        game.random.x = ((next + 16777216u - 1744579u) * inverse) % 16777216u;
    }
    // The next random number drawn is 0, so the next robot on the man's row to take its turn starts to aim.
    void armTrigger() { nextDraw(0); }
};

TEST(Robots, TurnWhereTheirSurfaceEndsLookingOnePixelAhead) {
    // Room 1's robot 2 patrols the platform from x 210 to 280; at two pixels a step it overshoots by one.
    struct Case {
        int level;
        float leftmost, rightmost;
    };
    for (const Case c : {Case{1, 207, 277}, Case{4, 206, 278}}) {
        Robots p(1, c.level);
        float lo = 999, hi = -999;
        for (int i = 0; i < 600; ++i) {
            ASSERT_EQ(p.pass(), std::nullopt);
            lo = std::min(lo, p.state.robotX[1]);
            hi = std::max(hi, p.state.robotX[1]);
        }
        EXPECT_EQ(lo, c.leftmost) << "level " << c.level;
        EXPECT_EQ(hi, c.rightmost) << "level " << c.level;
        EXPECT_EQ(p.state.robotY[1], 73);
    }
}

// What counts as ground is colour 2 (slides) and 3; colours 0 and 1 (empty space, ladders, keys) do not.
TEST(Robots, WalkOnOverASlideAndTurnAtALadderOrNothing) {
    struct Case {
        int colour;  // laid past the right end of robot 2's platform in room 1
        bool walksOn;
    };
    for (const Case c : {Case{0, false}, Case{1, false}, Case{2, true}, Case{3, true}}) {
        Robots p(1, 1);
        for (int x = 281; x < 300; ++x) setPixel(p.game.screen, x, 85, c.colour);
        float hi = -999;
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(p.pass(), std::nullopt);
            hi = std::max(hi, p.state.robotX[1]);
        }
        if (c.walksOn)
            EXPECT_GT(hi, 280) << "colour " << c.colour;
        else
            EXPECT_EQ(hi, 277) << "colour " << c.colour;
    }
}

TEST(Robots, OnTheMansRowTheyTurnTowardsHimOnLevels2_4And5Only) {
    struct Case {
        int level;
        float xAfterFirstTurn;  // robot 2 starts at 230 walking left; the man stands right of it
    };
    for (const Case c : {Case{1, 229}, Case{2, 231}, Case{3, 229}, Case{4, 232}, Case{5, 232}}) {
        Robots p(1, c.level);
        p.placePlayer(270, 73);
        p.passes(2);  // robot 2 acts in the second pass
        EXPECT_EQ(p.state.robotX[1], c.xAfterFirstTurn) << "level " << c.level;
    }
}

TEST(Robots, WithoutShootingNoRandomNumberIsDrawnAndNoRobotStops) {
    for (const int level : {1, 2, 4}) {
        Robots p(1, level);
        p.placePlayer(240, 118);  // on robot 1's row, on the next platform
        const std::uint32_t seed = p.game.random.x;
        std::array<float, 3> before = p.state.robotX;
        for (int i = 0; i < 300; ++i) {
            ASSERT_EQ(p.pass(), std::nullopt);
            if (i % 3 == 2) {
                for (int r = 0; r < 3; ++r) ASSERT_NE(p.state.robotX[r], before[r]) << "robot " << r + 1;
                before = p.state.robotX;
            }
        }
        EXPECT_EQ(p.game.random.x, seed) << "level " << level;
    }
}

TEST(Robots, EveryTurnDrawsANumberWhileTheyShoot) {
    Robots p(1, 3);
    Random expected;
    for (int i = 0; i < 30; ++i) randomUnit(expected);
    p.passes(30);  // the man is on no robot's row
    EXPECT_EQ(p.game.random.x, expected.x);
}

// Room 6's floor is long and open: robot 1 starts at (150, 179), on the man's row. The other two are moved to
// the platform above, out of the way.
struct Firing : Robots {
    explicit Firing(int level, float playerX) : Robots(6, level) {
        placeRobot(1, 250, 128);
        placeRobot(2, 280, 128);
        placePlayer(playerX, 179);
        armTrigger();
    }
};

TEST(Robots, ARobotFires15PassesAfterTheTrigger) {
    Firing p(3, 190);
    for (int n = 1; n <= 15; ++n) {
        ASSERT_EQ(p.pass(), std::nullopt) << "pass " << n;
        ASSERT_EQ(p.state.robotX[0], 150) << "an aiming robot stands still";
    }
    EXPECT_EQ(p.state.robotDir[0], 7);
    EXPECT_EQ(p.pass(), Stage::LoseLife);
    EXPECT_EQ(p.game.deathCause, DeathCause::CaughtByRobot);
}

// The trigger takes a draw below 5 in a hundred: 838860 / 2^24 is just under 0.05, 838861 just over.
TEST(Robots, TheAimTriggerTakesADrawBelowFivePercent) {
    struct Case {
        std::uint32_t draw;
        bool aims;
    };
    for (const Case& c : {Case{0, true}, Case{838860, true}, Case{838861, false}, Case{1006633, false},
                          Case{1677721, false}, Case{16777215, false}}) {
        Firing p(3, 190);
        p.nextDraw(c.draw);
        ASSERT_EQ(p.pass(), std::nullopt);
        // Triggered, robot 1 counts its first turn of aiming at once.
        EXPECT_EQ(p.state.robotDir[0] == 3, c.aims) << "a draw of " << c.draw << " / 2^24";
    }
}

TEST(Robots, ASecondTriggerWhileAimingStartsTheCountAgain) {
    Firing p(3, 190);
    ASSERT_EQ(p.passes(9), std::nullopt);  // robot 1 has aimed on passes 1, 4 and 7
    ASSERT_EQ(p.state.robotDir[0], 5);
    p.armTrigger();  // robot 1 draws it on pass 10
    for (int n = 10; n <= 24; ++n) ASSERT_EQ(p.pass(), std::nullopt) << "pass " << n;
    EXPECT_EQ(p.state.robotDir[0], 7);
    EXPECT_EQ(p.pass(), Stage::LoseLife) << "the robot fires 15 passes after the second trigger";
}

// A robot standing 4 to 6 pixels right of the man is too close for a beam towards him: it runs from the
// robot's left edge to the right, away from him, and still kills him.
TEST(Robots, ARobotJustRightOfTheManFiresAwayFromHimAndStillKills) {
    for (const float playerX : {144.0f, 145.0f, 146.0f}) {
        Firing p(3, playerX);
        ASSERT_EQ(p.passes(15), std::nullopt);
        std::array<int, 20> before{};
        for (int i = 0; i < 20; ++i) before[static_cast<std::size_t>(i)] = p.pixel(140 + i, 183);
        EXPECT_EQ(p.pass(), Stage::LoseLife) << "man at " << playerX;
        const int beamEnd = 150 + (150 - static_cast<int>(playerX));
        for (int x = 140; x < 160; ++x) {
            const bool onBeam = x >= 150 && x <= beamEnd;
            EXPECT_EQ(p.pixel(x, 183), onBeam ? 0 : before[static_cast<std::size_t>(x - 140)])
                << "man at " << playerX << ", x " << x;
        }
    }
}

TEST(Robots, ABeamCutShortByItsRangeCannotKill) {
    struct Case {
        int level;
        float distance;  // from the robot's right side to the man's left column
        bool kills;
    };
    for (const Case c : {Case{3, 60, true}, Case{3, 61, false}, Case{5, 80, true}, Case{5, 81, false},
                         Case{5, 123, false}}) {
        Firing p(c.level, 150 + c.distance);
        const PassStep result = p.passes(16);
        EXPECT_EQ(result, c.kills ? PassStep(Stage::LoseLife) : std::nullopt)
            << "level " << c.level << ", " << c.distance << " pixels";
        if (!c.kills) {
            EXPECT_EQ(p.state.robotDir[0], 1) << "after a short beam the robot walks towards the man";
        }
    }
}

TEST(Robots, TheBeamHitsFromThreeRowsAboveToFiveRowsBelowTheRobot) {
    for (int dy = -5; dy <= 7; ++dy) {
        Firing p(3, 190);
        ASSERT_EQ(p.passes(15), std::nullopt);
        p.placePlayer(190, 179 + static_cast<float>(dy));
        const bool hit = dy >= -3 && dy <= 5;
        const bool caught = p.pass() == Stage::LoseLife && p.game.deathCause == DeathCause::CaughtByRobot;
        EXPECT_EQ(caught, hit) << "man " << dy << " rows below the robot";
    }
}

TEST(Robots, TheBeamErasesWhatLayOnItsRow) {
    // Room 2: robot 1 at (132, 114) fires right at chest height, row 118, across a slide's three strands.
    Robots p(2, 3);
    p.placePlayer(155, 114);
    p.armTrigger();
    for (const int x : {143, 145, 147}) ASSERT_EQ(p.pixel(x, 118), 2);
    EXPECT_EQ(p.passes(16), Stage::LoseLife);
    for (int x = 139; x < 155; ++x) EXPECT_EQ(p.pixel(x, 118), 0) << "beam left at x " << x;
    EXPECT_EQ(p.pixel(143, 117), 2) << "the slide above the beam's row is untouched";
    EXPECT_EQ(p.pixel(143, 119), 2);
}

TEST(Robots, TheBeamEndsJustRightOfAManToTheRobotsLeft) {
    Firing p(3, 100);
    p.placePlayer(-50, 0);
    drawLine(p.screen, 80, 183, 149, 183, 1);  // a marker along the beam's row
    p.placePlayer(100, 179);
    const int manRightColumn = p.pixel(106, 183);
    EXPECT_EQ(p.passes(16), Stage::LoseLife);
    EXPECT_EQ(p.pixel(106, 183), manRightColumn) << "the man's own right column is not reached";
    for (int x = 107; x < 150; ++x) EXPECT_EQ(p.pixel(x, 183), 0) << "x " << x;
    EXPECT_EQ(p.pixel(80, 183), 1);
}

}  // namespace
}  // namespace vorlane
