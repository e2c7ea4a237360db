// The escape after the fifth room: its screen, the victory tune, and the scene each level plays.
#include <gtest/gtest.h>

#include <vector>

#include "halftime/scene_recorder.hpp"
#include "support/harness.hpp"

namespace vorlane::test {
namespace {

struct RecordingSink : SoundSink {
    std::vector<SoundEntry> entries;
    void scheduled(const SoundEntry& e) override { entries.push_back(e); }
};

TEST(StartEscape, ClearsTheRoomAndPrintsTheCongratulationLine) {
    Harness h;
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
        Harness h;
        RecordingSink sink;
        h.game.sound.sinks.push_back(&sink);
        h.state.soundOn = soundOn;
        startEscape(h.game);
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
    Harness h;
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

}  // namespace
}  // namespace vorlane::test
