// SPDX-License-Identifier: GPL-3.0-or-later
// The order of a main-loop pass, the oxygen supply, robot contact, and the sequence of rooms with its start
// codes, played through the real stages.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "play/stages.hpp"
#include "support/play_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane {
namespace {

using test::PlayHarness;
using test::ToneLog;

// Compares rows 0 to 191 only, so a difference further down does not count. It stops at the first
// differing pixel: one wrong room gives one located message instead of thousands, and the false
// return lets the caller add which case it was.
bool samePlayField(const Screen& a, const Screen& b) {
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < screenWidth; ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << a.pixel(x, y) << ", expected "
                              << b.pixel(x, y);
                return false;
            }
    return true;
}

// The man is caught while he is less than 4 columns and less than 8 rows from the robot, both at
// once: (3, 7) is caught, (4, 0) and (0, 8) are not. The offsets are those before the pass runs.
TEST(Pass, RobotContactIsStrictlyInsideTheBox) {
    struct Case {
        float dx, dy;
        bool caught;
    };
    const Case cases[] = {
        {3, 0, true},  {4, 0, false}, {-3, 0, true},  {-4, 0, false}, {0, 7, true},
        {0, 8, false}, {0, -7, true}, {0, -8, false}, {3, 7, true},   {-3, -7, true},
    };
    for (const Case& c : cases) {
        PlayHarness h;
        h.showRoom(1);
        // Robot 1 stands at (150, 118); the man is put beside it.
        h.placePlayer(150 + c.dx, 118 + c.dy);
        const PassStep result = h.pass();
        // The stage alone would not prove contact, since running out of oxygen also leads to
        // LoseLife; the cause has to match too.
        EXPECT_EQ(result == Stage::LoseLife && h.game.deathCause == DeathCause::CaughtByRobot, c.caught)
            << "man " << c.dx << ", " << c.dy << " from the robot";
    }
}

TEST(Pass, RobotsActInTurnFromRobot1AfterARestart) {
    PlayHarness h;
    h.state.level = 1;
    // The settings are worked out from the level, so the level has to be set first.
    applyLevelSettings(h.state);
    h.showRoom(1);
    const auto start = h.state.robotX;
    for (int n = 1; n <= 6; ++n) {
        // Taken afresh before each pass, so that the comparison shows which robot moved in this
        // pass alone.
        const auto before = h.state.robotX;
        h.pass();
        // Pass 1 gives 0, pass 3 gives 2 and pass 4 gives 0 again. The index counts from 0 while
        // robotTurn counts from 1, hence the r + 1 below.
        const int r = (n - 1) % 3;
        EXPECT_EQ(h.state.robotTurn, r + 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(h.state.robotX[i] != before[i], i == r) << "pass " << n << ", robot " << i + 1;
    }
    // Robot 1 acted in passes 1 and 4, one column to the right each time.
    EXPECT_EQ(h.state.robotX[0], start[0] + 2);
}

TEST(Pass, AManOnNothingFallsInThatPassAndTakesNoKey) {
    PlayHarness h;
    h.showRoom(1);
    // The man is off the screen while the hole is cut and is put back over it afterwards.
    h.placePlayer(-50, 0);
    // A hole through the platform under room 1's key at (44, 118).
    setPixel(h.screen, 47, 130, 0);
    // The hole is one column wide, under the man's middle column: 44 + 3 = 47. Standing at 118, he
    // has his support 12 rows lower, at row 130.
    setPixel(h.screen, 47, 131, 0);
    h.placePlayer(44, 118);
    h.pass();
    EXPECT_EQ(h.state.moveState, MoveState::Falling);
    EXPECT_EQ(h.state.playerY, 119);
    // He was put right at the key's place, yet the fall comes first and the key stays.
    EXPECT_EQ(h.state.keysTaken, 0);
}

TEST(Oxygen, TheWarningSoundsOnceAt2500AndOnlyWithSoundOn) {
    for (const int soundOn : {1, 0}) {
        PlayHarness h;
        h.state.soundOn = soundOn;
        h.showRoom(1);
        ToneLog log;
        h.game.sound.sinks.push_back(&log);
        // The count rises by one a pass, so the tenth pass reaches 2500. The remaining twenty go
        // on to 2520, where a repeated warning would show up as a second entry in warnedAt.
        h.state.oxygen = 2490;
        std::vector<float> warnedAt;
        for (int n = 0; n < 30; ++n) {
            const auto before = log.entries.size();
            h.pass();
            if (log.entries.size() != before) warnedAt.push_back(h.state.oxygen);
        }
        if (soundOn == 1) {
            EXPECT_EQ(warnedAt, std::vector<float>{2500});
            // Four eighth notes of G in octave 3, each sounding 7/8 and resting 1/8.
            ASSERT_EQ(log.entries.size(), 8u);
            EXPECT_EQ(log.entries[0].frequencyHz, noteFrequency(3, 7));
        } else {
            EXPECT_TRUE(warnedAt.empty());
        }
    }
}

TEST(Oxygen, RunsOutAt3000WhateverTheManIsDoing) {
    struct Case {
        const char* doing;
        float x, y;
        int stickY;
        bool button;
        MoveState moveState;
    };
    // The stick rests at 70 and a vertical value below 20 means up, so the 0 in the last case
    // sends the man up the ladder.
    const Case cases[] = {
        {"standing", 100, 179, 70, false, MoveState::Walking},
        {"jumping", 100, 179, 70, true, MoveState::Jumping},
        {"falling", 100, 100, 70, false, MoveState::Falling},
        {"climbing", 69, 160, 0, false, MoveState::Climbing},  // room 1's ladder at x 69
    };
    for (const Case& c : cases) {
        PlayHarness h;
        h.showRoom(1);
        h.placePlayer(c.x, c.y);
        h.stick(70, c.stickY, c.button);
        // Three passes bring the man into the state to be tested; the button is then let go. The
        // assertion on moveState makes sure the case really tests what it names.
        h.passes(3);
        h.stick(70, c.stickY);
        ASSERT_EQ(h.state.moveState, c.moveState) << c.doing;
        // Nine passes reach 2999 without ending the life, and the tenth reaches 3000, the exact
        // limit.
        h.state.oxygen = 2990;
        EXPECT_EQ(h.passes(9), std::nullopt) << c.doing;
        EXPECT_EQ(h.pass(), Stage::LoseLife) << c.doing;
        EXPECT_EQ(h.game.deathCause, DeathCause::OutOfOxygen) << c.doing;
        EXPECT_EQ(h.state.oxygen, 3000);
    }
}

// A new game at level 1 with the start code typed at the menu, run through the stages up to its first pass.
struct NewGame : PlayHarness {
    // The code and the level have to be in place before StartGame runs. The limit passed to
    // runStages is one above the passes already counted, not a number of passes to run, so later
    // calls work it out again from the current count.
    explicit NewGame(const std::string& startCode, int level = 1) {
        state.startCode = startCode;
        state.level = level;
        runStages(Stage::StartGame, game.passes + 1);
    }
};

// The reference picture: the room shown directly, without the stages before it. The screen is
// returned by value, so it outlives the harness.
Screen roomAsShown(int room) {
    PlayHarness h;
    h.showRoom(room);
    return h.screen;
}

TEST(RoomSequence, StartCodes) {
    struct Case {
        const char* code;
        int room;
        const char* codeAfter;
    };
    // A code is taken only as three spaces and a valid digit, and is then cleared. Two or four
    // spaces, another leading character, or the digits 0 and 9 leave the game in room 1 with the
    // code still stored.
    const Case cases[] = {
        {"", 1, ""},       {"   1", 1, ""},     {"   3", 3, ""},
        {"   5", 5, ""},   {"   9", 1, "   9"}, {"   0", 1, "   0"},
        {"  3", 1, "  3"}, {"x  3", 1, "x  3"}, {"    3", 1, "    3"},
    };
    for (const Case& c : cases) {
        NewGame g(c.code);
        EXPECT_EQ(g.state.room, c.room) << "code '" << c.code << "'";
        EXPECT_EQ(g.state.startCode, c.codeAfter) << "code '" << c.code << "'";
        EXPECT_EQ(g.state.men, 3);
        EXPECT_TRUE(samePlayField(g.screen, roomAsShown(c.room))) << "code '" << c.code << "'";
    }
}

TEST(RoomSequence, AfterEachRoomUpTo4ComesTheNextWithItsOwnLayout) {
    for (const char* code : {"   1", "   2", "   3", "   4"}) {
        NewGame g(code);
        // The digit is the fourth character: "   2" gives 2 + 1 = 3.
        const int next = code[3] - '0' + 1;
        g.state.oxygen = 2000;
        g.runStages(Stage::ClearRoom, g.game.passes + 1);
        EXPECT_EQ(g.state.room, next) << code;
        EXPECT_EQ(g.state.oxygen, 0) << code;
        EXPECT_EQ(g.state.score, 1000) << code;
        EXPECT_TRUE(samePlayField(g.screen, roomAsShown(next))) << code;
    }
}

// Room 6 is reached here by setting the room, not by the start code 6, which leads to the halftime
// instead.
TEST(RoomSequence, TheSpecialRoomLeadsOnToRoom2) {
    NewGame g("");
    g.state.oxygen = 2000;
    // The entrance in room 1 goes straight to showRoom with room 6 and five men.
    g.state.room = 6;
    g.state.men = 5;
    // Entering at ShowRoom skips ClearRoom, which would have set the oxygen count back to 0.
    g.runStages(Stage::ShowRoom, g.game.passes + 1);
    EXPECT_EQ(g.state.oxygen, 2000) << "the oxygen count goes on into the special room";
    EXPECT_EQ(g.state.keyCount, 20);
    g.runStages(Stage::ClearRoom, g.game.passes + 1);
    EXPECT_EQ(g.state.room, 2);
    EXPECT_TRUE(samePlayField(g.screen, roomAsShown(2)));
}

TEST(RoomSequence, ClearingRoom5LeadsThroughTheHalftimeBackToRoom1OneLevelHigher) {
    NewGame g("   5", 4);
    ASSERT_EQ(g.state.room, 5);
    // One short of the limit of 3000: clearing the room still counts.
    g.state.oxygen = 2999;
    g.runStages(Stage::ClearRoom, g.game.passes + 1);
    EXPECT_EQ(g.state.room, 1);
    EXPECT_EQ(g.state.level, 5);
    // A new game has 3 men, so the halftime has added one.
    EXPECT_EQ(g.state.men, 4);
    // The range for level 5, which shows that the settings were worked out again after the level
    // rose.
    EXPECT_EQ(g.state.beamRange, 80);
    EXPECT_TRUE(samePlayField(g.screen, roomAsShown(1)));
}

TEST(RoomSequence, StartCode6GoesToTheHalftimeAndPlayResumesOneLevelHigher) {
    NewGame g("   6", 2);
    EXPECT_EQ(g.state.room, 1);
    EXPECT_EQ(g.state.level, 3);
    EXPECT_EQ(g.state.men, 4);
    // Level 3 robots shoot but do not chase yet; at level 5 they do both.
    EXPECT_EQ(g.state.robotsShoot, 1);
    EXPECT_EQ(g.state.robotsChase, 0);
    EXPECT_EQ(g.state.beamRange, 60);
    EXPECT_TRUE(samePlayField(g.screen, roomAsShown(1)));
}

// The settings depend on the state alone, so no room or harness is needed.
TEST(RoomSequence, AboveLevel5TheLevel5RobotsStay) {
    for (const int level : {5, 6, 9}) {
        GameState s;
        s.level = level;
        applyLevelSettings(s);
        EXPECT_EQ(s.robotSpeed, 2);
        EXPECT_EQ(s.robotsChase, 1);
        EXPECT_EQ(s.robotsShoot, 1);
        EXPECT_EQ(s.beamRange, 80);
    }
}

// Long runs of real passes leave the screen exactly as they always have: every stamp, step and beam of 10^5
// passes is pinned by a hash of the raster and the figures' places at the end.
TEST(Pass, ALongRunLeavesTheScreenAsItAlwaysHas) {
    struct Case {
        const char* what;
        int room, level;
        float x, y;  // the man's place; the start when x < 0
        char key;    // an extended key pressed at the start, or 0
        std::uint64_t screenHash;
        float playerX;
        std::array<float, 3> robotX;
    };
    const Case cases[] = {
        {"room 1, walking to and fro", 1, 1, -1, -1, 'M', 1539596975712626697ull, 99, {198, 217, 29}},
        {"room 2 at level 5, robots chasing and firing",
         2,
         5,
         250,
         16,
         0,
         10503437627824659439ull,
         250,
         {160, 117, 281}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayHarness h;
        h.state.level = c.level;
        applyLevelSettings(h.state);
        // The harness starts under joystick control, where the pressed arrow would not steer the
        // man.
        h.state.keyboardControl = 1;
        h.showRoom(c.room);
        if (c.x >= 0) h.placePlayer(c.x, c.y);
        if (c.key != 0) h.pressExtended(c.key);
        for (int i = 0; i < 100000; ++i) {
            // Without this the count would reach 3000 and end the run after a small part of the
            // passes.
            h.state.oxygen = 0;  // he never runs out of air
            ASSERT_EQ(h.pass(), std::nullopt) << "pass " << i;
        }
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the raster
        // The exclusive or comes before the multiplication, which wraps at 64 bits; another order
        // would give other hashes. Unlike samePlayField, this takes in the whole raster. A
        // mismatch does not say where the picture differs, but the positions checked next show
        // whether the figures strayed too.
        for (const std::uint8_t p : h.screen.pixels) hash = (hash ^ p) * 1099511628211ull;
        EXPECT_EQ(hash, c.screenHash);
        EXPECT_EQ(h.state.playerX, c.playerX);
        EXPECT_EQ(h.state.robotX, c.robotX);
    }
}

}  // namespace
}  // namespace vorlane
