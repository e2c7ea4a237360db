// SPDX-License-Identifier: GPL-3.0-or-later
// Whole runs through the real executable: start-up, the menu, start codes, halftimes, game over and the
// high-score file read back by a second run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cli/run_support.hpp"

namespace vorlane::test {

namespace {

std::string line(const std::string& text, int row) {
    std::size_t at = 0;
    for (int r = 1; r < row; ++r) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at);
}

}  // namespace

TEST(WholeGame, StoryScreenWaitsForAKeyWithItsPrompt) {
    const auto dir = scratchDir("story");
    const GameRun run =
        runGame(dir, "--headless --stop-at-ms 500 --dump-text text.txt --dump-state state.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string text = run.read("text.txt");
    EXPECT_EQ(line(text, 1).substr(0, 34), " " + std::string(32, '\xC4') + "\xB4");
    EXPECT_EQ(line(text, 1).substr(34, 12), "clankwrecker");
    EXPECT_EQ(line(text, 25).substr(25, 28), "Press any key to Continue...");
    EXPECT_EQ(field(run.read("state.json"), "screenMode"), "\"text\"");
}

TEST(WholeGame, EscAtTheMenuEndsTheProgramOnTheTextScreen) {
    const auto dir = scratchDir("esc");
    const GameRun run =
        runGame(dir, "--headless --replay replay.txt --dump-state state.json --dump-text text.txt",
                "100 key Enter\n500 key Esc\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string state = run.read("state.json");
    EXPECT_EQ(field(state, "screenMode"), "\"text\"");
    EXPECT_LT(std::stod(field(state, "clockMs")), 1000) << "the program ended itself, it did not idle out";
    std::string blank;
    for (int r = 0; r < 25; ++r) blank += std::string(80, ' ') + "\n";
    EXPECT_EQ(run.read("text.txt"), blank) << "the 80-column text screen, cleared";
}

TEST(WholeGame, StartCodeChoosesTheRoom) {
    const auto dir = scratchDir("startcode");
    const GameRun run =
        runGame(dir, "--headless --replay replay.txt --stop-after-passes 3 --dump-state state.json",
                "100 key Enter\n200 key Space\n200 key Space\n200 key Space\n200 key 3\n"
                "300 key p\n400 key 2\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string state = run.read("state.json");
    EXPECT_EQ(field(state, "room"), "3");
    EXPECT_EQ(field(state, "level"), "2");
    EXPECT_EQ(field(state, "startCode"), "\"\"");
    EXPECT_EQ(field(state, "passes"), "3");
}

// The start code for room 6 plays the level's halftime at once; play resumes in room 1 one level higher.
TEST(WholeGame, RoomSixStartCodePlaysEachLevelsHalftime) {
    const int scenePasses[] = {140, 100, 150, 200, 168};
    for (int level = 1; level <= 5; ++level) {
        const auto dir = scratchDir("halftime" + std::to_string(level));
        const GameRun run = runGame(
            dir, "--headless --replay replay.txt --stop-after-passes 1 --dump-state state.json",
            "100 key Enter\n200 key Space\n200 key Space\n200 key Space\n200 key 6\n300 key p\n400 key " +
                std::to_string(level) + "\n");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string state = run.read("state.json");
        EXPECT_EQ(field(state, "scenePasses"), std::to_string(scenePasses[level - 1])) << "level " << level;
        EXPECT_EQ(field(state, "room"), "1") << "level " << level;
        EXPECT_EQ(field(state, "men"), "4") << "level " << level;
        EXPECT_EQ(field(state, "level"), std::to_string(level + 1));
        EXPECT_EQ(field(state, "passes"), "1");
    }
}

// A lost game whose score beats the table: the name is entered, saved, and read back by the next run.
TEST(WholeGame, NewHighScoreIsSavedAndReadBackByTheNextRun) {
    const auto dir = scratchDir("highscore");
    {
        // A table any score beats, so a game that scores nothing still ranks first.
        std::ofstream hs(dir / "HS", std::ios::binary);
        for (int i = 0; i < 5; ++i) hs << "old" << i << "\r\n-" << (i + 1) << " \r\n";
    }
    // Nobody moves: the man dies three times (the robots or the oxygen), then the name entry takes "ACE".
    const GameRun first = runGame(dir, "--headless --replay replay.txt --dump-state state.json",
                                  "100 key Enter\n300 key p\n400 key 1\n"
                                  "400000 key A\n400000 key C\n400000 key E\n400000 key Enter\n");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string hs = first.read("HS");
    EXPECT_EQ(hs.substr(0, 13), "ACE\r\n 0 \r\nold") << hs;
    const GameRun second = runGame(dir, "--headless --stop-at-ms 100 --dump-state state.json");
    const std::string state = second.read("state.json");
    EXPECT_NE(state.find("{\"name\": \"ACE\", \"score\": 0}"), std::string::npos) << state;
    EXPECT_NE(state.find("{\"name\": \"old3\", \"score\": -4}"), std::string::npos) << state;
}

}  // namespace vorlane::test
