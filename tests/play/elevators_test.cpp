// SPDX-License-Identifier: GPL-3.0-or-later
// The elevators of room 3, ridden pass by pass on the drawn room: boarding from the platforms beside each
// shaft, the ends of the rides, steering, and stepping out.
#include <gtest/gtest.h>

#include "support/play_harness.hpp"

namespace vorlane::test {
namespace {

constexpr char leftArrow = 'K';
constexpr char rightArrow = 'M';

void elevatorsRoom(PlayHarness& h, bool keyboard = true) {
    h.state.keyboardControl = keyboard ? 1 : 0;
    h.showRoom(3);
    h.parkRobots();
}

struct Boarding {
    const char* name;
    float startX;
    char arrow;
    int boardingMiddle;  // the platform's last pixel beside the shaft
    float elevatorX;
    float elevatorStepY;
};

void PrintTo(const Boarding& c, std::ostream* os) {
    *os << c.name;
}

class ElevatorBoarding : public ::testing::TestWithParam<Boarding> {};

// Walking along the platforms at row 67 towards a shaft, the man is taken on while his middle column is on
// the platform's last pixel: he never drops into the shaft.
TEST_P(ElevatorBoarding, TakesTheManOnAtThePlatformsLastPixel) {
    const Boarding& b = GetParam();
    PlayHarness h;
    elevatorsRoom(h);
    h.placePlayer(b.startX, 55);
    h.pressExtended(b.arrow);
    for (int pass = 0; pass < 30; ++pass) {
        const int middle = static_cast<int>(h.state.playerX) + 3;
        ASSERT_EQ(h.pass(), std::nullopt);
        if (h.state.moveState == MoveState::Riding) {
            EXPECT_EQ(middle, b.boardingMiddle);
            EXPECT_EQ(h.pixel(middle, 67), 3);
            EXPECT_EQ(h.state.elevatorX, b.elevatorX);
            EXPECT_EQ(h.state.elevatorStepY, b.elevatorStepY);
            return;
        }
        ASSERT_EQ(h.state.moveState, MoveState::Walking) << "at middle column " << middle;
    }
    FAIL() << "never boarded";
}

INSTANTIATE_TEST_SUITE_P(Room3, ElevatorBoarding,
                         ::testing::Values(Boarding{"LeftFromLeft", 44, rightArrow, 54, 60, -1},
                                           Boarding{"LeftFromRight", 70, leftArrow, 66, 60, -1},
                                           Boarding{"MiddleFromLeft", 140, rightArrow, 154, 160, 1},
                                           Boarding{"MiddleFromRight", 170, leftArrow, 166, 160, 1},
                                           Boarding{"RightFromLeft", 240, rightArrow, 254, 260, -1},
                                           Boarding{"RightFromRight", 270, leftArrow, 266, 260, -1}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A man already falling when his middle column enters a shaft falls on through it.
TEST(Elevators, FallingManIsNotCaught) {
    PlayHarness h;
    elevatorsRoom(h);
    h.placePlayer(57, 160);
    h.state.moveState = MoveState::Falling;
    while (h.state.moveState == MoveState::Falling && h.state.playerY < 180) {
        ASSERT_EQ(h.pass(), std::nullopt);
        ASSERT_NE(h.state.moveState, MoveState::Riding);
    }
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.playerY, 178);
}

// On the floor (playerY 178) no shaft takes the man on: he walks through under them.
TEST(Elevators, NoBoardingOnTheFloor) {
    PlayHarness h;
    elevatorsRoom(h);
    h.placePlayer(30, 178);
    h.pressExtended(rightArrow);
    for (int pass = 0; pass < 250; ++pass) {
        ASSERT_EQ(h.pass(), std::nullopt);
        ASSERT_EQ(h.state.moveState, MoveState::Walking) << "at x " << h.state.playerX;
    }
    EXPECT_EQ(h.state.playerY, 178);
    EXPECT_EQ(h.state.playerX, 280);
}

// A jump from the floor inside an upward shaft is taken on at its first row up, 177, and rides on up.
TEST(Elevators, JumpFromTheFloorIsTakenOnAt177) {
    PlayHarness h;
    elevatorsRoom(h);
    h.placePlayer(57, 178);
    h.press(' ');
    h.passes(2);
    ASSERT_EQ(h.state.moveState, MoveState::Jumping);
    ASSERT_EQ(h.state.playerY, 177);
    h.pass();
    EXPECT_EQ(h.state.moveState, MoveState::Riding);
    EXPECT_EQ(h.state.playerY, 176);
    h.passes(20);
    EXPECT_EQ(h.state.playerY, 156);
}

// Each ride runs to its end and holds the man there: the middle one delivers him onto the floor at 178, the
// upward ones stop at 54, just above the platforms at row 67; one pass before the end he still moves.
TEST(Elevators, RidesStopAtTheirEnds) {
    struct Ride {
        float x, y, lastMovingY, endY;
    };
    for (const Ride& r : {Ride{151, 55, 177, 178}, Ride{51, 139, 55, 54}, Ride{263, 139, 55, 54}}) {
        PlayHarness h;
        elevatorsRoom(h);
        h.placePlayer(r.x, r.y);
        int passes = 0;
        while (h.state.playerY != r.lastMovingY && passes < 200) {
            ASSERT_EQ(h.pass(), std::nullopt);
            ASSERT_EQ(h.state.moveState, MoveState::Riding);
            ++passes;
        }
        ASSERT_EQ(h.state.playerY, r.lastMovingY);
        h.pass();
        EXPECT_EQ(h.state.playerY, r.endY) << "ride from " << r.x << "," << r.y;
        h.passes(5);
        EXPECT_EQ(h.state.playerY, r.endY);
        EXPECT_EQ(h.state.elevatorStepY, 0);
        EXPECT_EQ(h.state.moveState, MoveState::Riding);
        EXPECT_EQ(h.state.playerX, r.x) << "no key was pressed: the man rides straight";
    }
}

// Keyboard steering while riding: with no key the walking step goes on, so a man who walked in drifts across
// the shaft and steps out in the 15th pass of the ride, a drop of one row onto the platform beyond. Any key
// but the arrows, Esc and space included, only stops the sideways movement.
TEST(Elevators, KeysWhileRiding) {
    struct Case {
        const char* name;
        char key;  // 0: none
        int ridePasses;
    };
    for (const Case& c :
         {Case{"no key", 0, 15}, Case{"x", 'x', 0}, Case{"Esc", '\x1b', 0}, Case{"space", ' ', 0}}) {
        PlayHarness h;
        elevatorsRoom(h);
        h.placePlayer(48, 55);
        h.pressExtended(rightArrow);
        h.passes(3);
        ASSERT_EQ(h.state.playerX, 51);
        if (c.key != 0) h.press(c.key);
        int passes = 0;
        while (passes < 40) {
            ASSERT_EQ(h.pass(), std::nullopt) << c.name;
            ++passes;
            if (h.state.moveState != MoveState::Riding) break;
        }
        if (c.ridePasses == 0) {
            EXPECT_EQ(h.state.moveState, MoveState::Riding) << c.name;
            EXPECT_EQ(h.state.playerX, 51) << c.name;
            EXPECT_EQ(h.state.playerY, 54) << c.name;
            continue;
        }
        EXPECT_EQ(passes, c.ridePasses) << c.name;
        EXPECT_EQ(h.state.moveState, MoveState::Falling);
        EXPECT_EQ(h.state.playerX + 3, 69) << "one column beyond the shaft's outline";
        h.pass();
        EXPECT_EQ(h.state.moveState, MoveState::Walking);
        EXPECT_EQ(h.state.playerY, 55) << "a drop of one row onto the platform at row 67";
    }
}

// Under joystick control the stick's horizontal axis steers and the keyboard is not read.
TEST(Elevators, JoystickSteersTheRider) {
    struct Case {
        int stickX;
        float stepX;
    };
    for (const Case& c : {Case{10, -1}, Case{19, -1}, Case{20, 0}, Case{120, 0}, Case{121, 1}}) {
        PlayHarness h;
        elevatorsRoom(h, false);
        h.placePlayer(57, 100);
        h.state.moveState = MoveState::Riding;
        h.state.elevatorX = 60;
        h.state.elevatorStepY = -1;
        h.stick(c.stickX, 70);
        h.pressExtended(leftArrow);
        h.pass();
        EXPECT_EQ(h.state.stepX, c.stepX) << "stick at " << c.stickX;
        EXPECT_EQ(h.state.playerX, 57 + c.stepX) << "stick at " << c.stickX;
        EXPECT_EQ(h.state.playerY, 99);
        EXPECT_EQ(h.game.input.keys.count, 1) << "the keyboard was read while riding by joystick";
    }
}

// The rider stays on while his middle column is on the shaft's outline (elevatorX - 8 to elevatorX + 8) and
// falls in the pass it steps one column past either side, in every shaft.
TEST(Elevators, StepsOutOfTheShaftOneColumnPastItsOutline) {
    struct Case {
        float elevatorX;
        int stickX;  // steering left or right
    };
    for (const Case& c :
         {Case{60, 0}, Case{60, 255}, Case{160, 0}, Case{160, 255}, Case{260, 0}, Case{260, 255}}) {
        PlayHarness h;
        elevatorsRoom(h, false);
        h.placePlayer(c.elevatorX - 3, 120);  // middle column on the shaft's centre
        h.state.moveState = MoveState::Riding;
        h.state.elevatorX = c.elevatorX;
        h.state.elevatorStepY = c.elevatorX == 160 ? 1 : -1;
        h.stick(c.stickX, 70);
        const float step = c.stickX < 70 ? -1.0f : 1.0f;
        for (int n = 1; n <= 8; ++n) {
            h.pass();
            ASSERT_EQ(h.state.moveState, MoveState::Riding) << "shaft " << c.elevatorX << ": middle column "
                                                            << h.state.playerX + 3 << " is on the outline";
        }
        h.pass();
        EXPECT_EQ(h.state.playerX + 3, c.elevatorX + 9 * step);
        EXPECT_EQ(h.state.moveState, MoveState::Falling)
            << "shaft " << c.elevatorX << ": one column past the outline he falls";
        EXPECT_EQ(h.state.stepX, 0);
    }
}

}  // namespace
}  // namespace vorlane::test
