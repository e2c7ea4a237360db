// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible ladders of room 4, climbed pass by pass on the drawn room: the spots and their bounds, the
// X-TRA bonus at the top of the first ladder, and the keys that pass through to the walking control.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/play_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane::test {
namespace {

constexpr char upArrow = 'H';
constexpr char downArrow = 'P';

void ladderRoom(PlayHarness& h, bool keyboard = true) {
    h.state.keyboardControl = keyboard ? 1 : 0;
    h.showRoom(4);
    h.parkRobots();
}

// Passes until the climb started here ends; how many it took.
int climbToTheEnd(PlayHarness& h) {
    int passes = 0;
    while (h.state.moveState == MoveState::Climbing && passes < 200) {
        EXPECT_EQ(h.pass(), std::nullopt);
        ++passes;
    }
    return passes;
}

// The tones the game queued, for hearing the bonus sweep.
// Every spot of the table: standing on it and pressing its arrow climbs to the other end of an invisible
// ladder, where the man stands on a platform again.
TEST(HiddenLadders, EverySpotClimbsToItsLaddersOtherEnd) {
    struct Spot {
        const char* name;
        float x, y;
        char arrow;
        float endY;
    };
    for (const Spot& s :
         {Spot{"U1", 68, 97, upArrow, 52}, Spot{"U2", 2, 176, upArrow, 47}, Spot{"U3", 87, 176, upArrow, 138},
          Spot{"U4", 275, 178, upArrow, 151}, Spot{"U5", 309, 129, upArrow, 56},
          Spot{"D1", 68, 52, downArrow, 97}, Spot{"D2", 2, 47, downArrow, 176},
          Spot{"D3", 275, 151, downArrow, 178}, Spot{"D4", 309, 56, downArrow, 129}}) {
        PlayHarness h;
        ladderRoom(h);
        h.placePlayer(s.x, s.y);
        h.pressExtended(s.arrow);
        h.pass();
        ASSERT_EQ(h.state.moveState, MoveState::Climbing) << s.name;
        EXPECT_EQ(h.state.playerY, s.y + 2 * h.state.stepY) << s.name << ": one row here, one by the climb";
        climbToTheEnd(h);
        EXPECT_EQ(h.state.moveState, MoveState::Walking) << s.name;
        EXPECT_EQ(h.state.playerY, s.endY) << s.name;
        EXPECT_EQ(h.state.playerX, s.x) << s.name;
    }
}

// A spot matches only strictly inside its bounds and on its exact row: for U1 only x 67, 68 and 69 at 97.
// Elsewhere the up arrow reaches the walking control, finds no ladder and only stops the man.
TEST(HiddenLadders, FirstLadderOnlyStrictlyInsideItsBounds) {
    struct Case {
        float x, y;
        bool climbs;
    };
    for (const Case& c : {Case{66, 97, false}, Case{67, 97, true}, Case{68, 97, true}, Case{69, 97, true},
                          Case{70, 97, false}, Case{68, 98, false}}) {
        PlayHarness h;
        ladderRoom(h);
        h.placePlayer(c.x, c.y);
        h.pressExtended(upArrow);
        h.pass();
        EXPECT_EQ(h.state.moveState == MoveState::Climbing, c.climbs) << c.x << "," << c.y;
        EXPECT_EQ(h.state.playerY, c.climbs ? c.y - 2 : c.y) << c.x << "," << c.y;
    }
}

// Off every spot the arrows reach the walking control already reduced, and a drawn ladder is climbed as in
// any other room: up from the foot of the ladder at x 95, down from its top.
TEST(HiddenLadders, DrawnLaddersStillClimbedOffTheSpots) {
    struct Case {
        float y;
        char arrow;
        float stepY;
    };
    for (const Case& c : {Case{138, upArrow, -1}, Case{97, downArrow, 1}}) {
        PlayHarness h;
        ladderRoom(h);
        h.placePlayer(95, c.y);
        h.pressExtended(c.arrow);
        h.pass();
        EXPECT_EQ(h.state.moveState, MoveState::Climbing) << "arrow " << c.arrow;
        EXPECT_EQ(h.state.stepY, c.stepY) << "arrow " << c.arrow;
        h.passes(3);
        EXPECT_EQ(h.state.playerY, c.y + 3 * c.stepY) << "arrow " << c.arrow;
    }
}

// The third up-ladder has no way back: the down arrow at its top does nothing.
TEST(HiddenLadders, NoWayDownAtTheTopOfTheOneWayLadder) {
    PlayHarness h;
    ladderRoom(h);
    h.placePlayer(87, 138);
    h.pressExtended(downArrow);
    h.pass();
    EXPECT_EQ(h.state.moveState, MoveState::Walking);
    EXPECT_EQ(h.state.playerY, 138);
}

// Climbing down from the top of the first ladder pays 10000 once; the robots stand still in that pass. Back
// up and down again, the screen flashes and the tones sweep again, but no points come.
TEST(HiddenLadders, ExtraBonusPaidOnceThenOnlyFlashing) {
    PlayHarness h;
    ladderRoom(h);
    ToneLog log;
    h.game.sound.sinks.push_back(&log);
    moveCursor(h.screen, 1, 1);
    printText(h.screen, std::string(30, '#'));
    h.state.robotSpeed = 1;  // the parked robots would step to and fro if they acted
    h.placePlayer(68, 52);

    for (int visit = 1; visit <= 2; ++visit) {
        const int turn = h.state.robotTurn;
        const std::array<float, 3> robotX = h.state.robotX;
        log.entries.clear();
        h.pressExtended(downArrow);
        ASSERT_EQ(h.pass(), std::nullopt);
        EXPECT_EQ(h.state.score, 10000) << "visit " << visit;
        EXPECT_EQ(h.state.startCode, "X-TRA");
        EXPECT_EQ(h.state.robotTurn, turn) << "a robot acted in the bonus pass";
        EXPECT_EQ(h.state.robotX, robotX);
        EXPECT_EQ(h.screen.backgroundColour, 0);
        EXPECT_EQ(h.row(1).substr(0, 30), std::string(28, ' ') + "##");
        const std::vector<SoundEntry> tones = log.tones();
        ASSERT_GE(tones.size(), 320u);
        for (int i = 1, n = 0; i <= 20; ++i)
            for (int j = 0; j <= 15; ++j, ++n)
                ASSERT_EQ(tones[static_cast<std::size_t>(n)].frequencyHz, 40 + i * j) << "sweep " << i;

        climbToTheEnd(h);
        ASSERT_EQ(h.state.playerY, 97);
        h.pressExtended(upArrow);
        h.pass();
        climbToTheEnd(h);
        ASSERT_EQ(h.state.playerY, 52);
    }
    h.game.sound.sinks.clear();
}

// The flashing takes the same game time with the sound on or off: 320 colour steps of 5 ms each.
TEST(HiddenLadders, FlashingLastsTheSameSilentOrNot) {
    for (int soundOn : {1, 0}) {
        PlayHarness h;
        ladderRoom(h);
        h.state.soundOn = soundOn;
        ToneLog log;
        h.game.sound.sinks.push_back(&log);
        h.placePlayer(68, 52);
        h.pressExtended(downArrow);
        const auto before = h.game.clockUs;
        h.pass();
        EXPECT_EQ(h.game.clockUs - before, 320 * 5000 + 30000) << "sound " << soundOn;
        EXPECT_EQ(h.state.score, 10000) << "sound " << soundOn;
        EXPECT_EQ(log.tones().size() >= 320, soundOn == 1) << "sound " << soundOn;
        h.game.sound.sinks.clear();
    }
}

// A start code left over from the menu that was never applied keeps the bonus from paying.
TEST(HiddenLadders, LeftoverStartCodeEarnsNoBonus) {
    PlayHarness h;
    ladderRoom(h);
    h.state.startCode = "ab";
    h.placePlayer(68, 52);
    h.pressExtended(downArrow);
    h.pass();
    EXPECT_EQ(h.state.score, 0);
    EXPECT_EQ(h.state.startCode, "X-TRA");
}

// Under keyboard control this step reads the key for the walking control: plain keys pass through unchanged,
// extended keys arrive as their scan code, and both act as in any other room.
TEST(HiddenLadders, KeysPassThroughToTheWalkingControl) {
    PlayHarness h;
    ladderRoom(h);
    h.press(' ');
    ASSERT_EQ(h.pass(), std::nullopt);
    EXPECT_EQ(h.state.lastKey, " ");
    EXPECT_EQ(h.state.moveState, MoveState::Jumping);

    PlayHarness e;
    ladderRoom(e);
    e.press('\x1b');
    EXPECT_EQ(e.pass(), Stage::ShowMenu);

    PlayHarness w;
    ladderRoom(w);
    const float x = w.state.playerX;
    w.pressExtended('M');
    w.passes(3);
    EXPECT_EQ(w.state.lastKey, "");
    EXPECT_EQ(w.state.playerX, x + 3) << "the right arrow keeps the man walking";
    w.pressExtended('O');
    w.pass();
    EXPECT_EQ(w.state.lastKey, "O");
    EXPECT_EQ(w.state.playerX, x + 2);
    EXPECT_EQ(w.state.stepX, 0) << "End is a single step";

    // A typed capital H is a plain key: it reaches the walking control, which finds no drawn ladder here.
    PlayHarness u;
    ladderRoom(u);
    u.placePlayer(68, 97);
    u.press('H');
    u.pass();
    EXPECT_EQ(u.state.lastKey, "H");
    EXPECT_EQ(u.state.moveState, MoveState::Walking);
    EXPECT_EQ(u.state.playerY, 97);
}

// Under joystick control the command is the latest sample's vertical value: the stick pushed up is seen by
// this step only after the walking control has sampled it, one pass later. Below 20 is up.
TEST(HiddenLadders, JoystickCommandComesFromTheLatestSample) {
    for (int stickY : {10, 19, 20}) {
        PlayHarness h;
        ladderRoom(h, false);
        h.placePlayer(68, 97);
        h.stick(70, stickY);
        h.pass();
        EXPECT_EQ(h.state.moveState, MoveState::Walking) << "stick at " << stickY;
        EXPECT_EQ(h.state.playerY, 97);
        h.pass();
        const bool up = stickY < 20;
        EXPECT_EQ(h.state.moveState, up ? MoveState::Climbing : MoveState::Walking) << "stick at " << stickY;
        EXPECT_EQ(h.state.playerY, up ? 95 : 97) << "stick at " << stickY;
    }
}

}  // namespace
}  // namespace vorlane::test
