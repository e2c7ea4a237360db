// SPDX-License-Identifier: GPL-3.0-or-later
// The escape after the fifth room: its screen, the victory tune, and the scene each level plays.
#include <gtest/gtest.h>

#include <vector>

#include "halftime/halftime.hpp"
#include "halftime/scene_recorder.hpp"
#include "play/stages.hpp"
#include "support/play_harness.hpp"
#include "support/tone_log.hpp"

namespace vorlane::test {
namespace {

TEST(StartEscape, ClearsTheRoomAndPrintsTheCongratulationLine) {
    PlayHarness h;
    h.showRoom(5);
    EXPECT_EQ(startEscape(h.game), Stage::Halftime);
    EXPECT_EQ(h.row(5), "  Congradulations!! You have escaped!!  ");
    EXPECT_EQ(h.row(25), std::string(40, ' ')) << "the status line is gone";
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            if (y >= 32 && y < 40) continue;  // the congratulation line's text row
            ASSERT_EQ(h.pixel(x, y), 0) << "room left at (" << x << ", " << y << ")";
        }
    EXPECT_EQ(h.screen.cursorRow, 6);
    EXPECT_EQ(h.screen.cursorColumn, 1);
}

TEST(StartEscape, VictoryTuneSoundsUnderTheSceneEvenWithSoundOff) {
    std::vector<SoundEntry> heard[2];
    for (int soundOn : {0, 1}) {
        PlayHarness h;
        test::ToneLog sink;
        h.game.sound.sinks.push_back(&sink);
        h.state.soundOn = soundOn;
        now(startEscape(h.game));
        ASSERT_FALSE(sink.entries.empty()) << "soundOn " << soundOn;
        // Background music: the scene starts long before the tune has played.
        EXPECT_LT(static_cast<double>(h.game.clockUs), sink.entries.back().startUs);
        heard[soundOn] = sink.entries;
    }
    ASSERT_EQ(heard[0].size(), heard[1].size());
    for (std::size_t i = 0; i < heard[0].size(); ++i) {
        EXPECT_EQ(heard[0][i].frequencyHz, heard[1][i].frequencyHz) << "entry " << i;
        EXPECT_EQ(heard[0][i].durationUs, heard[1][i].durationUs) << "entry " << i;
    }
}

// Each scene has its own length, so the passes played tell which one ran.
TEST(Halftime, EachLevelPlaysItsSceneAndLaterLevelsTheGap) {
    const struct {
        int level;
        long passes;
    } cases[] = {{1, 140}, {2, 100}, {3, 150}, {4, 200}, {5, 168}, {6, 140}, {11, 140}};
    for (const auto& c : cases) {
        SceneRun run;
        run.game.state.level = c.level;
        EXPECT_EQ(halftime(run.game), Stage::ResumeAfterHalftime) << "level " << c.level;
        EXPECT_EQ(run.game.scenePasses, c.passes) << "level " << c.level;
    }
}

TEST(Halftime, EscapeAtLevelFivePlaysThePressAndResumesInRoomOneOfLevelSix) {
    PlayHarness h;
    h.state.level = 5;
    applyLevelSettings(h.state);
    h.state.men = 5;
    h.state.room = 5;
    h.state.score = 1234;
    h.runStages(Stage::StartEscape, 1);
    EXPECT_EQ(h.game.scenePasses, 168);
    EXPECT_EQ(h.state.room, 1);
    EXPECT_EQ(h.state.level, 6);
    EXPECT_EQ(h.state.men, 6);
    EXPECT_EQ(h.state.score, 1234);
}

// A game started at level 3 meets the slide, moving-platform and press scenes, then the gap scene at every
// later escape; its robots stop shooting at level 4, shoot again at 5 and keep the level-5 settings from then
// on.
TEST(Halftime, AGameFromLevelThreeMeetsTheScenesInLevelOrderThenTheGap) {
    struct Escape {
        long scenePasses;
        int newLevel, robotsShoot, robotSpeed, beamRange;
    };
    const Escape escapes[] = {
        {150, 4, 0, 2, 0}, {200, 5, 1, 2, 80}, {168, 6, 1, 2, 80}, {140, 7, 1, 2, 80}, {140, 8, 1, 2, 80},
    };
    PlayHarness h;
    h.state.level = 3;
    applyLevelSettings(h.state);
    h.state.men = 3;
    int men = 3;
    for (const Escape& e : escapes) {
        const long before = h.game.scenePasses;
        h.state.room = 5;
        h.runStages(Stage::StartEscape, h.game.passes + 1);
        EXPECT_EQ(h.game.scenePasses - before, e.scenePasses) << "escape to level " << e.newLevel;
        EXPECT_EQ(h.state.level, e.newLevel);
        EXPECT_EQ(h.state.room, 1);
        EXPECT_EQ(h.state.men, ++men);
        EXPECT_EQ(h.state.robotsShoot, e.robotsShoot) << "level " << e.newLevel;
        EXPECT_EQ(h.state.robotSpeed, e.robotSpeed) << "level " << e.newLevel;
        EXPECT_EQ(h.state.beamRange, e.beamRange) << "level " << e.newLevel;
        EXPECT_EQ(h.state.robotsChase, 1) << "level " << e.newLevel;
    }
}

}  // namespace
}  // namespace vorlane::test
