// SPDX-License-Identifier: GPL-3.0-or-later
// The slides of room 2, played pass by pass on the drawn room: where a slide starts, which way it runs, where
// it ends, and what does not start one.
#include <gtest/gtest.h>

#include "support/play_harness.hpp"

namespace vorlane::test {
namespace {

constexpr char leftArrow = 'K';
constexpr char rightArrow = 'M';

PlayHarness& slidesRoom(PlayHarness& h) {
    h.state.keyboardControl = 1;
    h.showRoom(2);
    h.parkRobots();
    return h;
}

struct Approach {
    const char* name;
    int capX;       // left end of the slide's top cap
    float playerY;  // standing on the platform the slide starts from
    float startX;   // where the man starts walking
    char arrow;     // which way he walks
    float slideStepX;
};

void PrintTo(const Approach& c, std::ostream* os) {
    *os << c.name;
}

class SlideStart : public ::testing::TestWithParam<Approach> {};

// The slide starts in the pass that begins with the man's middle column over a cap pixel, and that same pass
// moves him one row down, sideways the slide's way whichever side he came from.
TEST_P(SlideStart, InThePassTheMiddleColumnFirstStandsOverTheCap) {
    const Approach& a = GetParam();
    PlayHarness h;
    slidesRoom(h);
    h.placePlayer(a.startX, a.playerY);
    h.pressExtended(a.arrow);

    for (int pass = 0; pass < 20; ++pass) {
        const float x = h.state.playerX;
        const int middle = static_cast<int>(x) + 3;
        const bool overCap = middle >= a.capX && middle <= a.capX + 4;
        ASSERT_EQ(h.pass(), std::nullopt);
        if (!overCap) {
            ASSERT_EQ(h.state.playerY, a.playerY)
                << "the man left the platform before reaching the cap, at x " << x;
            continue;
        }
        EXPECT_EQ(h.state.stepX, a.slideStepX);
        EXPECT_EQ(h.state.playerX, x + a.slideStepX);
        EXPECT_EQ(h.state.playerY, a.playerY + 1) << "no first row down in the pass the slide began";
        return;
    }
    FAIL() << "the man never reached the cap";
}

INSTANTIATE_TEST_SUITE_P(Room2, SlideStart,
                         ::testing::Values(Approach{"StraightFromLeft", 211, 113, 203, rightArrow, 0},
                                           Approach{"StraightFromRight", 211, 113, 220, leftArrow, 0},
                                           Approach{"RightwardFromLeft", 102, 47, 92, rightArrow, 1},
                                           Approach{"RightwardFromRight", 102, 47, 110, leftArrow, 1},
                                           Approach{"LeftwardFromLeft", 185, 46, 176, rightArrow, -1},
                                           Approach{"LeftwardFromRight", 185, 46, 194, leftArrow, -1}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A straight chute ends two rows above the small platform below it: the man goes on in the same line past the
// chute's bottom until his feet meet the platform.
TEST(Slides, StraightChuteCarriesOnPastItsBottomOntoThePlatform) {
    PlayHarness h;
    slidesRoom(h);
    h.placePlayer(208, 113);
    h.pass();
    ASSERT_EQ(h.state.moveState, MoveState::Sliding);
    int passes = 1;
    while (h.state.moveState == MoveState::Sliding && passes < 100) {
        ASSERT_EQ(h.pass(), std::nullopt);
        ++passes;
    }
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.playerX, 208);
    EXPECT_EQ(h.state.playerY, 159) << "the man should stand on the platform at row 171";
    EXPECT_EQ(passes, 46);
}

// Walking onto the cap of 185,59,29,-1 from the left: the first step goes left onto the platform's lower row
// beside the cap, the next pass finds the strand below and starts again, now down to the right, through the
// chute's strands to the platform at row 125.
TEST(Slides, LeftwardSlideFromTheLeftStepsOntoTheLowerRowThenSlidesRight) {
    PlayHarness h;
    slidesRoom(h);
    h.placePlayer(181, 46);
    h.pressExtended(rightArrow);
    h.pass();  // walks to 182: middle column over the cap's first pixel
    ASSERT_EQ(h.state.playerX, 182);

    h.pass();
    EXPECT_EQ(h.state.playerX, 181);
    EXPECT_EQ(h.state.playerY, 47);
    EXPECT_EQ(h.state.moveState, MoveState::Walking)
        << "the short first step ends on the platform's lower row";

    h.pass();
    EXPECT_EQ(h.state.moveState, MoveState::Sliding);
    EXPECT_EQ(h.state.stepX, 1);
    EXPECT_EQ(h.state.playerX, 182);
    EXPECT_EQ(h.state.playerY, 48);

    while (h.state.moveState == MoveState::Sliding && h.state.playerY < 180) {
        ASSERT_EQ(h.pass(), std::nullopt);
        ASSERT_EQ(h.state.playerX - 182, h.state.playerY - 48) << "the slide left its diagonal";
    }
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.playerX, 247);
    EXPECT_EQ(h.state.playerY, 113);
}

// A chute whose strands were cut just under its cap (as a robot's beam cuts them) shows no way down: the man
// slides at once with the step he walked in with, and nothing else moves in that pass. He keeps that line
// until colour 3 is under his feet, here the floor.
TEST(Slides, CutChuteSlidesAtOnceWithTheWalkingStep) {
    PlayHarness h;
    slidesRoom(h);
    drawLine(h.screen, 209, 127, 217, 127, 0);
    h.placePlayer(207, 113);
    h.pressExtended(rightArrow);
    h.pass();
    ASSERT_EQ(h.state.playerX, 208);
    const int turn = h.state.robotTurn;
    h.pass();
    EXPECT_EQ(h.state.robotTurn, turn) << "a robot acted in the pass the slide began";
    EXPECT_EQ(h.state.moveState, MoveState::Sliding);
    EXPECT_EQ(h.state.playerX, 209);
    EXPECT_EQ(h.state.playerY, 114);
    while (h.state.moveState == MoveState::Sliding && h.state.playerY < 180)
        ASSERT_EQ(h.pass(), std::nullopt);
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.playerX, 274);
    EXPECT_EQ(h.state.playerY, 179);
}

// Only colour 3 stops a fall: a man dropping down a chute falls through its strands and lands below.
TEST(Slides, FallingManPassesThroughTheChute) {
    PlayHarness h;
    slidesRoom(h);
    h.placePlayer(30, 95);  // middle column on the chute's middle strand at x 33
    h.state.moveState = MoveState::Falling;
    while (h.state.moveState == MoveState::Falling && h.state.playerY < 180) {
        ASSERT_EQ(h.pass(), std::nullopt);
        ASSERT_NE(h.state.moveState, MoveState::Sliding);
    }
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.playerY, 114);
}

// Keys pressed while sliding, Esc included, are used up and change nothing: no steering, no leaving.
TEST(Slides, KeysAndEscAreReadAndDroppedWhileSliding) {
    PlayHarness h;
    slidesRoom(h);
    h.placePlayer(208, 113);
    h.pass();
    ASSERT_EQ(h.state.moveState, MoveState::Sliding);
    h.press('\x1b');
    h.pressExtended(leftArrow);
    h.press(' ');
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(h.pass(), std::nullopt);
        EXPECT_EQ(h.state.moveState, MoveState::Sliding);
    }
    EXPECT_EQ(h.game.input.keys.count, 0);
    EXPECT_EQ(h.state.lastKey, " ");
    EXPECT_EQ(h.state.playerX, 208);
    EXPECT_EQ(h.state.stepX, 0);
    EXPECT_EQ(h.state.playerY, 117);
}

// A chute drawn to run off the screen's right edge carries the man out of sight and on down; once he would
// pass row 180 he has fallen out of the room.
TEST(Slides, ChuteOffTheScreenEndsAsAFallOutOfTheRoom) {
    PlayHarness h;
    slidesRoom(h);
    for (int k : {0, 2, 4}) drawLine(h.screen, 290 + k, 59, 330 + k, 99, 2);
    drawLine(h.screen, 290, 59, 294, 59, 2);
    h.placePlayer(287, 46);
    PassStep next;
    for (int pass = 0; pass < 200 && next == std::nullopt; ++pass) next = h.pass();
    EXPECT_EQ(next, Stage::LoseLife);
    EXPECT_EQ(h.game.deathCause, DeathCause::FellOffBottom);
    EXPECT_EQ(h.state.playerY, 181);
    EXPECT_GT(h.state.playerX, 319);
}

// Colour 2 under the feet is a slide only in room 2.
TEST(Slides, ColourTwoUnderTheFeetStartsNothingInOtherRooms) {
    for (int room : {1, 3, 4, 5}) {
        PlayHarness h;
        h.state.keyboardControl = 1;
        h.showRoom(room);
        const int middle = static_cast<int>(h.state.playerX) + 3;
        const int below = static_cast<int>(h.state.playerY) + 13;
        drawLine(h.screen, middle - 2, below, middle + 2, below, 2);
        h.pass();
        EXPECT_NE(h.state.moveState, MoveState::Sliding) << "room " << room;
        EXPECT_EQ(h.state.playerY, h.game.tables.startY[static_cast<std::size_t>(room - 1)])
            << "room " << room;
    }
}

}  // namespace
}  // namespace vorlane::test
