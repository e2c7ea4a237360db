// SPDX-License-Identifier: GPL-3.0-or-later
// The movers of room 5, ridden pass by pass on the drawn room: how far each carries the man, who is carried,
// and their return to the start after a lost man.
#include <gtest/gtest.h>

#include "driver/run.hpp"
#include "support/play_harness.hpp"

namespace vorlane::test {
namespace {

void moversRoom(PlayHarness& h) {
    h.state.keyboardControl = 1;
    h.showRoom(5);
    h.parkRobots();
}

float& moverX(PlayHarness& h, int m) {
    return m == 1 ? h.state.moverX1 : m == 2 ? h.state.moverX2 : h.state.moverX3;
}

// True when the mover's top row is drawn in colour 3 from x to x + 14.
bool moverDrawnAt(const PlayHarness& h, int x, int row) {
    for (int i = 0; i < 15; ++i)
        if (h.pixel(x + i, row) != 3) return false;
    return true;
}

// A man standing still on a mover is carried 2 pixels a pass; the limit is tested before the move, so movers
// 1 and 2 end one step past theirs (152, 266) and mover 3 exactly on it (212). A finished mover no longer
// moves.
TEST(Movers, EachCarriesAStandingManToTheEndOfItsRun) {
    struct Run {
        int mover;
        float riderX, riderY;
        int row;
        int passes;
        float finalX;
    };
    for (const Run& r :
         {Run{1, 90, 11, 23, 33, 152}, Run{2, 140, 84, 96, 65, 266}, Run{3, 118, 173, 185, 49, 212}}) {
        PlayHarness h;
        moversRoom(h);
        h.placePlayer(r.riderX, r.riderY);
        const float startX = moverX(h, r.mover);
        for (int pass = 1; pass <= r.passes; ++pass) {
            ASSERT_EQ(h.pass(), std::nullopt) << "mover " << r.mover;
            ASSERT_EQ(moverX(h, r.mover), startX + 2 * pass) << "mover " << r.mover;
        }
        EXPECT_EQ(moverX(h, r.mover), r.finalX);
        h.passes(10);
        EXPECT_EQ(moverX(h, r.mover), r.finalX) << "a finished mover moved on";
        EXPECT_EQ(h.state.playerX, r.riderX + 2 * r.passes) << "mover " << r.mover;
        EXPECT_EQ(h.state.playerY, r.riderY);
        EXPECT_EQ(h.state.moveState, MoveState::Walking);
        EXPECT_TRUE(moverDrawnAt(h, static_cast<int>(r.finalX), r.row)) << "mover " << r.mover;
        EXPECT_FALSE(moverDrawnAt(h, static_cast<int>(startX), r.row))
            << "mover " << r.mover << " left behind";
    }
}

// The band is on playerX itself, strict on both sides: a man at the mover's own x is not carried, at x + 1
// and x + 11 he is, at x + 12 (off its end) he is not.
TEST(Movers, CarriedOnlyStrictlyInsideTheBand) {
    struct Case {
        float playerX;
        bool carried;
    };
    for (const Case& c : {Case{86, false}, Case{87, true}, Case{97, true}, Case{98, false}}) {
        PlayHarness h;
        moversRoom(h);
        h.placePlayer(c.playerX, 11);
        h.pass();
        EXPECT_EQ(h.state.moverX1, c.carried ? 88 : 86) << "playerX " << c.playerX;
        EXPECT_EQ(h.state.playerX, c.playerX + (c.carried ? 2 : 0)) << "playerX " << c.playerX;
    }
}

// The man keeps his own walking step while carried: walking right gains 3 pixels a pass, left still drifts
// right by 1.
TEST(Movers, WalkingStepAddsToTheCarry) {
    struct Case {
        char arrow;  // 0: standing
        float perPass;
    };
    for (const Case& c : {Case{0, 2}, Case{'M', 3}, Case{'K', 1}}) {
        PlayHarness h;
        moversRoom(h);
        h.placePlayer(90, 11);
        if (c.arrow != 0) h.pressExtended(c.arrow);
        h.passes(3);
        EXPECT_EQ(h.state.moverX1, 92);
        EXPECT_EQ(h.state.playerX, 90 + 3 * c.perPass) << "arrow " << c.arrow;
    }
}

// The mover does not ask what the man is doing: a man at its rider's row inside the band is carried, also in
// the pass his jump takes him off it; one row up he is left alone.
TEST(Movers, CarriesAJumpingManWhileHeIsOnItsRow) {
    PlayHarness h;
    moversRoom(h);
    h.placePlayer(90, 11);
    h.press(' ');
    h.pass();
    ASSERT_EQ(h.state.moveState, MoveState::Jumping);
    ASSERT_EQ(h.state.playerX, 92);
    h.pass();
    EXPECT_EQ(h.state.playerX, 94);
    EXPECT_EQ(h.state.playerY, 10);
    EXPECT_EQ(h.state.moverX1, 90);
    h.pass();
    EXPECT_EQ(h.state.playerX, 94);
    EXPECT_EQ(h.state.moverX1, 90);
}

// A lost man in room 5 puts all three movers back at their starts, however far they had gone.
TEST(Movers, BackAtTheirStartsAfterALostMan) {
    PlayHarness h;
    moversRoom(h);
    h.placePlayer(90, 11);
    h.passes(10);
    ASSERT_EQ(h.state.moverX1, 106);
    h.placeRobot(0, h.state.playerX, h.state.playerY);
    ASSERT_EQ(h.pass(), Stage::LoseLife);
    ASSERT_EQ(enter(h.game, Stage::LoseLife), Stage::RestartRoom);
    EXPECT_EQ(h.state.moverX1, 86);
    EXPECT_EQ(h.state.moverX2, 136);
    EXPECT_EQ(h.state.moverX3, 114);
    EXPECT_TRUE(moverDrawnAt(h, 86, 23));
    EXPECT_TRUE(moverDrawnAt(h, 136, 96));
    EXPECT_TRUE(moverDrawnAt(h, 114, 185));
    EXPECT_FALSE(moverDrawnAt(h, 106, 23));
}

}  // namespace
}  // namespace vorlane::test
