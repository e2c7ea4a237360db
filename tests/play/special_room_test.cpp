// SPDX-License-Identifier: GPL-3.0-or-later
// The hidden passage at the right edge of room 1 and the way into the special room, played pass by pass:
// which jumps count, the passage drawn once, the entrance spot, and what carries over into the special room.
#include <gtest/gtest.h>

#include "driver/run.hpp"
#include "support/play_harness.hpp"

namespace vorlane::test {
namespace {

constexpr char upArrow = 'H';
constexpr char rightArrow = 'M';

void stationRoom(PlayHarness& h) {
    h.state.keyboardControl = 1;
    h.showRoom(1);
    h.parkRobots();
}

// Jumps in place on the floor at x 305 until the passage shows and the man stands again.
void uncoverPassage(PlayHarness& h) {
    h.placePlayer(305, 179);
    while (h.state.edgeJumpCount < 40) {
        if (h.state.moveState == MoveState::Walking) h.press(' ');
        ASSERT_EQ(h.pass(), std::nullopt);
    }
    while (h.state.moveState != MoveState::Walking) ASSERT_EQ(h.pass(), std::nullopt);
}

// The passage as drawn: a platform at rows 160 and 161, a ladder from row 161 down to 182 with rails at 305
// and 311 and a rung every third row, and the grab line at row 178.
int passageColour(int x, int y) {
    const bool onLadder = x >= 305 && x <= 311 && y >= 161 && y <= 182;
    if (onLadder && (x == 305 || x == 311 || (y - 161) % 3 == 0 || y == 178)) return 1;
    if (y == 160 && x >= 300) return 3;
    if (y == 161 && x >= 301) return 3;
    return 0;
}

// Only jumping with playerX above 300 counts, 2 for every pass of the jump.
TEST(SpecialRoom, JumpsCountOnlyRightOfX300) {
    for (float x : {300.0f, 301.0f}) {
        PlayHarness h;
        stationRoom(h);
        h.placePlayer(x, 179);
        h.press(' ');
        h.pass();  // the jump begins at the end of this pass
        ASSERT_EQ(h.state.moveState, MoveState::Jumping);
        EXPECT_EQ(h.state.edgeJumpCount, 0);
        h.passes(5);
        EXPECT_EQ(h.state.edgeJumpCount, x > 300 ? 10 : 0) << "x " << x;
    }
}

// The passage appears in the pass in which the count goes from 38 to 40, in mid-jump with the man standing in
// the ladder's place; he is lifted off around the drawing, so the ladder is whole once he has gone. It is
// never drawn again: a gap a robot's beam cut in it stays.
TEST(SpecialRoom, PassageDrawnOnceAndWhole) {
    PlayHarness h;
    stationRoom(h);
    h.placePlayer(305, 179);
    h.press(' ');
    while (h.state.edgeJumpCount < 38) ASSERT_EQ(h.pass(), std::nullopt);
    EXPECT_EQ(h.pixel(310, 160), 0);
    h.pass();
    ASSERT_EQ(h.state.edgeJumpCount, 40);
    EXPECT_EQ(h.state.moveState, MoveState::Jumping);
    EXPECT_EQ(h.pixel(310, 160), 3);

    setPixel(h.screen, 315, 160, 0);
    for (int jump = 0; jump < 2; ++jump) {
        while (h.state.moveState != MoveState::Walking) ASSERT_EQ(h.pass(), std::nullopt);
        h.press(' ');
        h.pass();
    }
    while (h.state.moveState != MoveState::Walking) ASSERT_EQ(h.pass(), std::nullopt);
    EXPECT_GT(h.state.edgeJumpCount, 80) << "the count keeps growing past 40";
    EXPECT_EQ(h.pixel(315, 160), 0) << "the passage was drawn again";

    setPixel(h.screen, 315, 160, 3);
    h.placePlayer(250, 179);
    for (int y = 155; y <= 185; ++y)
        for (int x = 296; x < 320; ++x) ASSERT_EQ(h.pixel(x, y), passageColour(x, y)) << x << "," << y;
}

// A lost man in room 1 leaves the passage on the screen and the count where it was, so it is not drawn
// again; entering room 1 anew wipes it and starts the count from 0.
TEST(SpecialRoom, PassageOutlastsALostManButNotANewVisit) {
    PlayHarness h;
    stationRoom(h);
    uncoverPassage(h);
    const int count = h.state.edgeJumpCount;
    h.placeRobot(0, h.state.playerX, h.state.playerY);
    ASSERT_EQ(h.pass(), Stage::LoseLife);
    ASSERT_EQ(enter(h.game, Stage::LoseLife), Stage::RestartRoom);
    ASSERT_EQ(enter(h.game, Stage::RestartRoom), Stage::MainLoop);
    EXPECT_EQ(h.state.edgeJumpCount, count);
    EXPECT_EQ(h.pixel(310, 160), 3) << "the passage platform went with the man";
    EXPECT_EQ(h.pixel(308, 178), 1) << "the grab line went with the man";

    rewindLayouts(h.game.cursor);
    ASSERT_EQ(enter(h.game, Stage::EnterRoom), Stage::ShowRoom);
    ASSERT_EQ(enter(h.game, Stage::ShowRoom), Stage::RestartRoom);
    EXPECT_EQ(h.state.edgeJumpCount, 0);
    EXPECT_EQ(h.pixel(310, 160), 0);
    EXPECT_EQ(h.pixel(308, 178), 0);
}

// The grab line lets the man climb from the floor onto the passage platform at 148; walking right along it,
// he is taken in when he reaches x 310, with five men, into room 6 drawn afresh.
TEST(SpecialRoom, ClimbUpAndWalkIn) {
    PlayHarness h;
    stationRoom(h);
    uncoverPassage(h);
    h.pressExtended(upArrow);
    h.pass();
    ASSERT_EQ(h.state.moveState, MoveState::Climbing);
    while (h.state.moveState == MoveState::Climbing) ASSERT_EQ(h.pass(), std::nullopt);
    ASSERT_EQ(h.state.playerY, 148);

    h.pressExtended(rightArrow);
    PassStep next;
    for (int pass = 0; pass < 10 && next == std::nullopt; ++pass) next = h.pass();
    EXPECT_EQ(next, Stage::ShowRoom);
    EXPECT_EQ(h.state.playerX, 310);
    EXPECT_EQ(h.state.room, 6);
    EXPECT_EQ(h.state.men, 5);
}

// The entrance is x 310 exactly, and not while jumping: standing at 309 or 311 takes him nowhere.
TEST(SpecialRoom, EntranceSpotExactlyAndNotWhileJumping) {
    struct Case {
        float x;
        MoveState moveState;
        bool takenIn;
    };
    for (const Case& c : {Case{309, MoveState::Walking, false}, Case{310, MoveState::Walking, true},
                          Case{311, MoveState::Walking, false}, Case{310, MoveState::Jumping, false},
                          Case{310, MoveState::Falling, true}}) {
        PlayHarness h;
        stationRoom(h);
        uncoverPassage(h);
        h.placePlayer(c.x, 148);
        h.state.moveState = c.moveState;
        h.state.jumpTick = 0;
        EXPECT_EQ(h.pass() == Stage::ShowRoom, c.takenIn)
            << "x " << c.x << " state " << static_cast<int>(c.moveState);
        EXPECT_EQ(h.state.room, c.takenIn ? 6 : 1);
    }
}

// Whatever the men before, the special room starts with five. The way in skips the room entry: oxygen, movers
// and the edge count carry over, so 2000 passes spent in room 1 leave 1000 in the special room.
TEST(SpecialRoom, EntryGivesFiveMenAndKeepsTheOxygen) {
    for (int men : {2, 7}) {
        PlayHarness h;
        stationRoom(h);
        uncoverPassage(h);
        const int edgeCount = h.state.edgeJumpCount;
        h.state.men = men;
        h.state.oxygen = 1999;
        h.state.moverX1 = 100;
        h.placePlayer(310, 148);
        ASSERT_EQ(h.pass(), Stage::ShowRoom);
        EXPECT_EQ(h.state.men, 5) << "from " << men;
        ASSERT_EQ(enter(h.game, Stage::ShowRoom), Stage::RestartRoom);
        ASSERT_EQ(enter(h.game, Stage::RestartRoom), Stage::MainLoop);
        EXPECT_EQ(h.state.oxygen, 2000);
        EXPECT_EQ(h.state.moverX1, 100);
        EXPECT_EQ(h.state.edgeJumpCount, edgeCount);
        EXPECT_EQ(h.state.playerX, 20);
        EXPECT_EQ(h.state.playerY, 179);
        h.parkRobots();
        EXPECT_EQ(h.passes(999), std::nullopt);
        EXPECT_EQ(h.pass(), Stage::LoseLife);
        EXPECT_EQ(h.game.deathCause, DeathCause::OutOfOxygen);
    }
}

// Clearing the special room leads on to room 2, entered normally from its own layout.
TEST(SpecialRoom, ClearingItLeadsToRoomTwo) {
    PlayHarness h;
    stationRoom(h);
    uncoverPassage(h);
    h.placePlayer(310, 148);
    ASSERT_EQ(h.pass(), Stage::ShowRoom);
    now(enter(h.game, Stage::ShowRoom));
    now(enter(h.game, Stage::RestartRoom));
    h.parkRobots();
    h.state.keysTaken = 19;
    h.placePlayer(102, 179);  // on the first key
    const PassStep step = h.pass();
    ASSERT_EQ(step, Stage::ClearRoom);
    Stage next = *step;
    for (int hop = 0; hop < 5 && next != Stage::RestartRoom; ++hop) next = enter(h.game, next);
    ASSERT_EQ(next, Stage::RestartRoom);
    EXPECT_EQ(h.state.room, 2);
    EXPECT_EQ(h.state.oxygen, 0);
    EXPECT_EQ(h.pixel(213, 150), 2) << "room 2's straight slide at x 211 is not drawn";
    EXPECT_EQ(h.row(25).substr(0, 10), "The Slides");
}

}  // namespace
}  // namespace vorlane::test
