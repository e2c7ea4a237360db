// SPDX-License-Identifier: GPL-3.0-or-later
// The man's walking, jumping, falling and climbing, played pass by pass in really drawn rooms.
#include <gtest/gtest.h>

#include <vector>

#include "support/play_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane {
namespace {

using test::PlayHarness;
using test::ToneLog;

// A room on the screen with the man placed; joystick control unless asked otherwise.
struct Play : PlayHarness {
    explicit Play(int room, bool keyboard = false) {
        state.keyboardControl = keyboard ? 1 : 0;
        showRoom(room);
    }
    Play(int room, float x, float y, bool keyboard = false) : Play(room, keyboard) { placePlayer(x, y); }
};

TEST(Jump, RisesElevenRowsAndIsBackOnTheGroundAtTick22) {
    for (const bool running : {false, true}) {
        Play p(1);  // on the floor at (45, 179)
        p.stick(running ? 121 : 70, 70, true);
        ASSERT_EQ(p.pass(), std::nullopt);
        ASSERT_EQ(p.state.moveState, MoveState::Jumping);
        p.stick(70, 70);
        std::vector<float> heights;
        for (int tick = 1; tick <= 22; ++tick) {
            ASSERT_EQ(p.pass(), std::nullopt);
            heights.push_back(p.state.playerY);
            if (tick < 22) {
                EXPECT_EQ(p.state.moveState, MoveState::Jumping) << "landed early at tick " << tick;
            }
        }
        EXPECT_EQ(heights[10], 168) << "the top of the jump is 11 rows up, at tick 11";
        EXPECT_EQ(heights[11], 169);
        EXPECT_EQ(p.state.playerY, 179);
        EXPECT_EQ(p.state.moveState, MoveState::Walking) << "the landing test finds the floor at tick 22";
        EXPECT_EQ(p.state.stepX, 0);
        EXPECT_EQ(p.state.playerX, running ? 45 + 22 : 45) << "running, one column per pass of the jump";
    }
}

TEST(Jump, KeyboardSpaceWhileWalkingIsARunningJump) {
    Play p(1, true);
    p.pressExtended('M');
    p.pass();
    p.press(' ');
    p.pass();
    ASSERT_EQ(p.state.moveState, MoveState::Jumping);
    ASSERT_EQ(p.passes(22), std::nullopt);
    EXPECT_EQ(p.state.playerX, 46 + 22);
    EXPECT_EQ(p.state.moveState, MoveState::Walking);
}

TEST(Jump, LandingExactlyAtTick24SinksOneRowAndTheStepUpLiftsHimBack) {
    // A short ledge drawn two rows above room 1's left middle platform (surface row 130).
    Play p(1);
    p.placePlayer(-50, 0);  // off the screen while the ledge is drawn
    drawLine(p.screen, 76, 128, 84, 128, 3);
    p.placePlayer(78, 116);
    p.stick(0, 70, true);  // jump to the left
    p.pass();
    p.stick(70, 70);
    ASSERT_EQ(p.passes(23), std::nullopt);
    EXPECT_EQ(p.state.moveState, MoveState::Jumping);
    ASSERT_EQ(p.pass(), std::nullopt);  // tick 24: landed, and the jump turns into a fall all the same
    EXPECT_EQ(p.state.playerY, 118);
    EXPECT_EQ(p.state.moveState, MoveState::Falling);
    EXPECT_EQ(p.state.fallCount, 0);
    ASSERT_EQ(p.pass(), std::nullopt);
    EXPECT_EQ(p.state.playerY, 119) << "the man stands one row inside the platform";
    EXPECT_EQ(p.state.moveState, MoveState::Walking);
    p.stick(0, 70);
    p.pass();
    EXPECT_EQ(p.state.playerY, 118) << "walking lifts him back onto the surface";
}

TEST(Jump, APlatformElevenRowsUpIsRisenThroughAndFallenThroughAgain) {
    // Room 1's short platform from x 150 to 167 at row 180, above the floor at 191: the landing test only
    // begins after tick 12, when his feet are already below its surface.
    Play p(1, 155, 179);
    p.stick(70, 70, true);
    p.pass();
    p.stick(70, 70);
    ASSERT_EQ(p.passes(21), std::nullopt);
    EXPECT_EQ(p.state.moveState, MoveState::Jumping);
    p.pass();
    EXPECT_EQ(p.state.playerY, 179);
    EXPECT_EQ(p.state.moveState, MoveState::Walking);
}

TEST(Jump, TheTopOfTheScreenStopsTheRise) {
    Play p(1, 150, 3);
    p.state.moveState = MoveState::Jumping;
    p.state.jumpTick = 0;
    p.passes(5);
    EXPECT_EQ(p.state.playerY, 0);
    EXPECT_EQ(p.state.jumpTick, 5);
}

TEST(Fall, ADropOf27RowsIsSurvivedAnd28Kills) {
    struct Case {
        float startY;
        bool dies;
    };
    // Room 4's floor piece from x 159 has its surface at row 190, with nothing above it at x 200.
    for (const Case c : {Case{151, false}, Case{150, true}}) {
        Play p(4, 200, c.startY);
        PassStep result;
        for (int i = 0; i < 40 && result == std::nullopt; ++i) result = p.pass();
        EXPECT_EQ(p.state.playerY, 178);
        EXPECT_EQ(p.state.fallCount, 190 - 12 - static_cast<int>(c.startY));
        EXPECT_EQ(result, c.dies ? PassStep(Stage::LoseLife) : std::nullopt);
        if (c.dies) {
            EXPECT_EQ(p.game.deathCause, DeathCause::FellTooFar);
        }
    }
}

TEST(Fall, WalkingOffALedgeGoesStraightDownAndEndsOnTheSurfaceBelow) {
    // Room 4: the short platform from x 272 to 283 at row 163 lies 27 rows above the floor at row 190.
    Play p(4, 280, 151);
    p.stick(121, 70);
    p.pass();
    p.stick(70, 70);
    ASSERT_EQ(p.state.playerX, 281);
    p.pass();
    ASSERT_EQ(p.state.moveState, MoveState::Falling) << "the pass that finds no ground falls its first row";
    EXPECT_EQ(p.state.playerY, 152);
    EXPECT_EQ(p.passes(26), std::nullopt);
    EXPECT_EQ(p.state.moveState, MoveState::Walking);
    EXPECT_EQ(p.state.playerX, 281);
    EXPECT_EQ(p.state.playerY, 178);
    EXPECT_EQ(p.state.fallCount, 27);
}

TEST(Fall, OutOfTheOpenBottomOfTheRoomTheManIsLostAndNotDrawnAgain) {
    // Room 4 has no floor: off the right end of the platform from 85 to 94 at row 188.
    Play p(4, 91, 176);
    p.placePlayer(-50, 0);
    const Screen empty = p.screen;
    p.placePlayer(91, 176);
    p.stick(121, 70);
    p.pass();
    p.stick(70, 70);
    PassStep result;
    for (int i = 0; i < 20 && result == std::nullopt; ++i) result = p.pass();
    EXPECT_EQ(result, Stage::LoseLife);
    EXPECT_EQ(p.game.deathCause, DeathCause::FellOffBottom);
    EXPECT_EQ(p.state.playerY, 181) << "with stepY 0 the fall ends as playerY passes 180";
    for (int y = 160; y < 192; ++y)
        for (int x = 85; x < 105; ++x)
            ASSERT_EQ(p.pixel(x, y), empty.pixel(x, y)) << "a trace of the man at " << x << ", " << y;
}

// A fall keeps the step of the last climb or jump: the man is lost once playerY + stepY passes 180, so the
// fall ends at playerY 181 - stepY.
TEST(Fall, OutOfTheRoomTheStaleVerticalStepStillCounts) {
    for (const int stepY : {-1, 0, 1}) {
        Play p(4, 91, 176, true);  // room 4's platform from 85 to 94 at row 188, nothing below
        p.state.stepY = static_cast<float>(stepY);
        p.pressExtended('M');
        PassStep result;
        for (int i = 0; i < 30 && result == std::nullopt; ++i) result = p.pass();
        EXPECT_EQ(result, Stage::LoseLife) << "stepY " << stepY;
        EXPECT_EQ(p.game.deathCause, DeathCause::FellOffBottom) << "stepY " << stepY;
        EXPECT_EQ(p.state.playerY, 181 - stepY) << "stepY " << stepY;
    }
}

TEST(Walk, ARiseOfOnePixelIsClimbedAndOfTwoIsWalkedThrough) {
    // Room 5's ramp rises in one-pixel steps from the platform ending at (157, 81) to the one at (203, 74).
    Play p(5, 148, 69, true);
    p.pressExtended('M');
    while (p.state.playerX < 205) {
        ASSERT_EQ(p.pass(), std::nullopt);
        ASSERT_EQ(p.state.moveState, MoveState::Walking) << "fell off the ramp at x " << p.state.playerX;
        const int x = toPixel(p.state.playerX) + 3, y = toPixel(p.state.playerY);
        ASSERT_EQ(p.pixel(x, y + 12), 3) << "the feet left the ramp at x " << p.state.playerX;
        ASSERT_NE(p.pixel(x, y + 11), 3) << "the man walks inside the ramp at x " << p.state.playerX;
    }
    EXPECT_EQ(p.state.playerY, 62);

    // On room 1's floor: a block two rows high is no wall, the man walks through it at the same height.
    Play q(1, 50, 179, true);
    q.placePlayer(-50, 0);
    drawLine(q.screen, 60, 189, 70, 189, 3);
    drawLine(q.screen, 60, 190, 70, 190, 3);
    q.placePlayer(50, 179);
    q.pressExtended('M');
    for (int i = 0; i < 25; ++i) {
        q.pass();
        ASSERT_EQ(q.state.playerY, 179) << "at x " << q.state.playerX;
    }
    EXPECT_EQ(q.state.playerX, 75);
}

TEST(Walk, TheManTurnsBackAtTheScreenEdges) {
    struct Case {
        float startX;
        char arrow;
        int passesToEdge;
        float edgeX;
    };
    for (const Case c : {Case{45, 'K', 44, 1}, Case{300, 'M', 12, 312}}) {
        Play p(1, c.startX, 179, true);
        p.pressExtended(c.arrow);
        ASSERT_EQ(p.passes(c.passesToEdge), std::nullopt);
        EXPECT_EQ(p.state.playerX, c.edgeX) << "one arrow press keeps him walking";
        p.pass();
        EXPECT_EQ(p.state.playerX, c.edgeX == 1 ? 2 : 311);
        p.pass();
        EXPECT_EQ(p.state.playerX, c.edgeX == 1 ? 3 : 310) << "he walks on in the new direction";
    }
}

TEST(Walk, EndAndPgDnMakeSingleStepsAndOtherKeysStop) {
    struct Case {
        Key key;
        float dx;  // after three passes
    };
    const Case cases[] = {
        {Key::extended('O'), -1}, {Key::extended('Q'), 1},  {Key::extended('H'), 0},
        {Key::extended('P'), 0},  {Key::character('x'), 0},
    };
    for (const Case& c : cases) {
        Play p(1, 100, 179, true);
        p.pressExtended('M');
        p.pass();
        p.press(c.key);
        p.passes(3);
        EXPECT_EQ(p.state.playerX, 101 + c.dx) << "key " << c.key.text();
        EXPECT_EQ(p.state.moveState, MoveState::Walking) << "no ladder here";
    }
    Play p(1, 100, 179, true);
    p.pressExtended('O');
    p.pass();
    p.pressExtended('O');
    p.passes(2);
    EXPECT_EQ(p.state.playerX, 98);
}

TEST(Walk, InRoom4TheKeysComeFromTheInvisibleLadderCheck) {
    // The room's device reads one key per pass and hands it on; the walking control does not read another.
    Play p(4, true);
    const float x = p.state.playerX;
    p.pressExtended('M');
    p.pressExtended('K');
    p.pass();
    EXPECT_EQ(p.state.playerX, x + 1);
    p.pass();
    EXPECT_EQ(p.state.playerX, x);
    p.pressExtended('Q');
    p.passes(3);
    EXPECT_EQ(p.state.playerX, x + 1) << "PgDn reaches the walking control as a single step";
}

TEST(Walk, JoystickThresholds) {
    struct Case {
        int stickX;
        float dx;
    };
    for (const Case c : {Case{0, -1}, Case{19, -1}, Case{20, 0}, Case{120, 0}, Case{121, 1}, Case{255, 1}}) {
        Play p(1, 100, 179);
        p.stick(c.stickX, 70);
        p.passes(2);
        EXPECT_EQ(p.state.playerX, 100 + 2 * c.dx) << "stick x " << c.stickX;
        EXPECT_EQ(p.state.stepX, 0) << "the joystick step lasts one pass";
    }
}

TEST(Walk, EscLeavesPlayToTheMenu) {
    for (const bool keyboard : {false, true}) {
        Play p(1, keyboard);
        p.press(char{27});
        EXPECT_EQ(p.pass(), Stage::ShowMenu);
    }
}

TEST(Walk, FootstepsSoundEveryThirdPassAndNeverWithSoundOff) {
    for (const int soundOn : {1, 0}) {
        Play p(1, true);
        p.state.soundOn = soundOn;
        ToneLog log;
        p.game.sound.sinks.push_back(&log);
        p.pressExtended('M');
        p.passes(30);
        EXPECT_EQ(p.state.playerX, 75);
        EXPECT_EQ(log.count(SoundEntry::Kind::Tone, 40), soundOn == 1 ? 10 : 0);
    }
}

// Room 1's ladder at x 69 hangs from the platform at row 130 and leads down to the one at row 172.
constexpr float ladderX = 69, ladderTopY = 118, ladderFootY = 160;

TEST(Climb, UpToThePlatformTheLadderHangsFromAndDownToTheSurfaceBelow) {
    for (const bool keyboard : {false, true}) {
        Play p(1, ladderX, ladderFootY, keyboard);
        ToneLog log;
        p.game.sound.sinks.push_back(&log);
        if (keyboard)
            p.pressExtended('H');
        else
            p.stick(70, 0);
        p.pass();
        ASSERT_EQ(p.state.moveState, MoveState::Climbing);
        for (int i = 0; i < 60 && p.state.moveState == MoveState::Climbing; ++i) p.pass();
        EXPECT_EQ(p.state.playerY, ladderTopY) << (keyboard ? "keys" : "stick");
        EXPECT_EQ(p.state.moveState, MoveState::Walking);
        EXPECT_GT(log.count(SoundEntry::Kind::Tone, 550), 10);
        EXPECT_EQ(log.count(SoundEntry::Kind::Tone, 500), 0);

        if (keyboard)
            p.pressExtended('P');
        else
            p.stick(70, 255);
        p.pass();
        ASSERT_EQ(p.state.moveState, MoveState::Climbing);
        for (int i = 0; i < 60 && p.state.moveState == MoveState::Climbing; ++i) p.pass();
        EXPECT_EQ(p.state.playerY, ladderFootY);
        EXPECT_EQ(p.state.moveState, MoveState::Walking);
        EXPECT_GT(log.count(SoundEntry::Kind::Tone, 500), 10);
        EXPECT_EQ(p.state.playerX, ladderX) << "climbing never moves him sideways";
    }
}

TEST(Climb, ClimbingSoundsOnlyOnTheFirstRobotsPassesAndNeverWithSoundOff) {
    for (const bool keyboard : {false, true}) {
        for (const int soundOn : {1, 0}) {
            Play p(1, ladderX, ladderFootY, keyboard);
            p.state.soundOn = soundOn;
            ToneLog log;
            p.game.sound.sinks.push_back(&log);
            if (keyboard)
                p.pressExtended('H');
            else
                p.stick(70, 0);
            int climbingPasses = 0;
            for (int i = 0; i < 30; ++i) {
                const auto before = log.entries.size();
                p.pass();
                if (p.state.moveState == MoveState::Climbing) ++climbingPasses;
                if (log.entries.size() != before) {
                    EXPECT_EQ(p.state.robotTurn, 1)
                        << "a climbing sound on robot " << p.state.robotTurn << "'s pass";
                }
            }
            ASSERT_EQ(climbingPasses, 30) << "still on the ladder";
            // The stick climbs its first row in the pass it takes the ladder, Up arrow only takes hold.
            EXPECT_EQ(log.count(SoundEntry::Kind::Tone, 550), soundOn == 1 ? (keyboard ? 9 : 10) : 0)
                << (keyboard ? "keys" : "stick") << ", sound " << soundOn;
        }
    }
}

TEST(Climb, JoystickThresholdsAtALadder) {
    struct Case {
        float y;
        int stickY;
        bool climbs;
    };
    const Case cases[] = {
        {ladderFootY, 19, true},
        {ladderFootY, 20, false},
        {ladderTopY, 121, true},
        {ladderTopY, 120, false},
    };
    for (const Case& c : cases) {
        Play p(1, ladderX, c.y);
        p.stick(70, c.stickY);
        p.pass();
        EXPECT_EQ(p.state.moveState, c.climbs ? MoveState::Climbing : MoveState::Walking) << c.stickY;
        EXPECT_EQ(p.state.playerY, c.climbs ? c.y + (c.stickY < 70 ? -1 : 1) : c.y)
            << "the stick climbs its first row in the pass it takes the ladder";
    }
}

TEST(Climb, KeyboardClimbGoesOnByItselfAndStopsOnAnyOtherKey) {
    Play p(1, ladderX, ladderFootY, true);
    p.pressExtended('H');
    p.passes(11);
    EXPECT_EQ(p.state.playerY, ladderFootY - 10);
    p.press('x');
    p.passes(5);
    EXPECT_EQ(p.state.playerY, ladderFootY - 10);
    EXPECT_EQ(p.state.moveState, MoveState::Climbing) << "he hangs on the ladder";
    p.pressExtended('M');  // sideways keys do nothing on a ladder, they only stop him
    p.passes(5);
    EXPECT_EQ(p.state.playerX, ladderX);
}

// Mid-ladder the stick moves the man a row a pass only past its thresholds; at them he stays where he is.
TEST(Climb, JoystickThresholdsMidLadder) {
    struct Case {
        int stickY;
        int rows;  // his move in the pass
    };
    for (const Case c : {Case{19, -1}, Case{20, 0}, Case{120, 0}, Case{121, 1}}) {
        Play p(1, ladderX, ladderFootY);
        p.stick(70, 19);
        p.passes(5);
        ASSERT_EQ(p.state.moveState, MoveState::Climbing);
        const float from = p.state.playerY;
        p.stick(70, c.stickY);
        p.pass();
        EXPECT_EQ(p.state.playerY, from + static_cast<float>(c.rows)) << c.stickY;
        EXPECT_EQ(p.state.moveState, MoveState::Climbing) << c.stickY;
    }
}

// Down arrow in the middle of a keyboard climb up turns it back, and Up turns a climb down back up.
TEST(Climb, TheOtherArrowMidLadderReversesAKeyboardClimb) {
    Play p(1, ladderX, ladderFootY, true);
    p.pressExtended('H');
    p.passes(11);
    ASSERT_EQ(p.state.playerY, ladderFootY - 10);
    p.pressExtended('P');
    p.passes(4);
    EXPECT_EQ(p.state.playerY, ladderFootY - 6) << "Down turned him back down the ladder";
    EXPECT_EQ(p.state.moveState, MoveState::Climbing);
    p.pressExtended('H');
    p.passes(3);
    EXPECT_EQ(p.state.playerY, ladderFootY - 9) << "Up turned him back up";
}

TEST(Climb, DownRoom5sLadderAtX213WithTheMoverAwayTheManLeavesTheRoom) {
    // The ladder from the platform at row 163 leads to the lowest mover's track at row 185, and the mover
    // is still at its start, far to the left.
    Play p(5, 210, 151, true);
    p.placePlayer(-50, 0);
    const Screen empty = p.screen;
    p.placePlayer(210, 151);
    p.pressExtended('P');
    PassStep result;
    int n = 0;
    for (; n < 60 && result == std::nullopt; ++n) result = p.pass();
    EXPECT_EQ(result, Stage::LoseLife);
    EXPECT_EQ(p.game.deathCause, DeathCause::FellOffBottom);
    EXPECT_EQ(n, 31) << "lost as his top would pass row 180";
    for (int y = 140; y < 192; ++y)
        for (int x = 205; x < 225; ++x)
            ASSERT_EQ(p.pixel(x, y), empty.pixel(x, y))
                << "the man is left on the screen at " << x << ", " << y;
}

}  // namespace
}  // namespace vorlane
