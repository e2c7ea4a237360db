// SPDX-License-Identifier: GPL-3.0-or-later
// --headless --replay IN --record OUT: the run's recording, which plays to the very end the run came to,
// however it ended, and carries the table the run found and a claim for each game that --verify holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/run_support.hpp"
#include "replay/recording.hpp"
#include "scoring/high_scores.hpp"

namespace vorlane::test {
namespace {

const std::filesystem::path goldenDir = std::filesystem::path(VORLANE_SOURCE_DIR) / "tests/cli/golden";

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const char* const dumps = " --dump-state state.json --dump-screen screen.pgm --dump-sound sound.txt";

// Walks and jumps on keyboard control, with events stamped for passes and for game time.
const char* const walk =
    "0 control keyboard\n100 key Enter\n300 key p\n400 key 1\np10 key Right\np60 key Left\np200 key Space\n";

TEST(HeadlessRecord, TheRecordingPlaysToTheEndTheRunCameTo) {
    const auto dir = scratchDir("headless-record");
    const std::string halftime = fileText(goldenDir / "halftime_level3.replay");
    const std::string gameOver = fileText(goldenDir / "game_over.replay");
    // Starts a game, sends the man down, and waits for a pass the game, over by then, never reaches.
    const std::string neverReached = "100 key Enter\n300 key p\n400 key 1\np20 key Down\np20000 key v\n";
    const struct {
        std::string replay;
        const char* stop;
        const char* lastEvent;  // the recording's last event line, when the end wrote one of its own
        bool played = true;     // a game was begun
        int status = 0;
    } cases[] = {
        {walk, "", "p200 key Space"},
        {walk, "--stop-at-ms 5000", "4991 quit"},
        {walk, "--stop-at-ms 0", "1 quit", false},
        {walk, "--stop-after-passes 150", "p151 quit"},
        {halftime, "--stop-after-passes 60", "p61 quit"},
        {halftime, "--stop-at-ms 3000", "2976 quit"},
        {gameOver, "", nullptr},
        {walk + std::string("5000 quit\n"), "", "5000 quit"},
        // The idle end came 10 s after the last pass, not after the last event taken: the event still
        // waiting is held by a quit for its pass, which the recording never reaches either.
        {neverReached, "", "p20000 quit"},
        // A pass stop the run could no longer reach, met at a poll of the menu after game over.
        {neverReached, "--stop-after-passes 99999", "283361 quit", true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stop) + "\n" + c.replay);
        std::filesystem::remove(dir / "HS");
        GameRun run =
            runGame(dir, std::string("--headless --replay replay.txt --record run.replay ") + c.stop + dumps,
                    c.replay);
        ASSERT_EQ(run.status, c.status) << run.output;
        const std::string state = run.read("state.json"), screen = run.read("screen.pgm"),
                          sound = run.read("sound.txt"), recording = run.read("run.replay");
        EXPECT_EQ(recording.rfind("# vorlane recording\n# version ", 0), 0u) << recording;
        EXPECT_NE(
            recording.find(c.replay.find("0 control keyboard") == 0 ? "\n0 control keyboard\n0 sound on\n"
                                                                    : "\n0 control joystick\n0 sound on\n"),
            std::string::npos)
            << recording;
        if (c.lastEvent) {
            std::istringstream lines(recording);
            std::string line, last;
            while (std::getline(lines, line))
                if (!line.empty() && line[0] != '#') last = line;
            EXPECT_EQ(last, c.lastEvent) << recording;
        }
        EXPECT_EQ(recording.find("\n# result game=1 ") != std::string::npos, c.played) << recording;

        std::filesystem::remove(dir / "HS");
        run = runGame(dir, std::string("--headless --replay run.replay") + dumps);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.read("state.json"), state);
        EXPECT_EQ(run.read("screen.pgm"), screen);
        EXPECT_EQ(run.read("sound.txt"), sound);

        run = runGame(dir, "--verify run.replay");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.played ? ": as claimed" : "run.replay: no game played"),
                  std::string::npos)
            << run.output;
    }
    std::filesystem::remove_all(dir);
}

// The table in the recording is the one the run found, not the one it left: the game's 0 points take rank 1
// and "Z" is entered in the file, while --verify plays the recording against the table as it was.
TEST(HeadlessRecord, TheRecordingCarriesTheTableTheRunFound) {
    const auto dir = scratchDir("headless-record-table");
    HighScoreTable table;
    for (int i = 0; i < 5; ++i)
        table.slots[static_cast<std::size_t>(i)] = {std::string(1, 'A' + i), -1.0f - i};
    std::ofstream(dir / "HS", std::ios::binary) << formatHighScores(table);
    const char* const replay =
        "100 key Enter\n300 key p\n400 key 2\n290000 key Z\n290100 key Enter\n300000 key p\n300100 key 1\n"
        "310000 key Esc\n";
    GameRun run = runGame(dir, "--headless --replay replay.txt --record run.replay", replay);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string recording = run.read("run.replay");
    EXPECT_NE(recording.find(tableComments(table)), std::string::npos) << recording;
    EXPECT_NE(recording.find("# result game=1 pass=9000 ms=276400 score=0 level=2 rooms=0 end=over rank=1 "),
              std::string::npos)
        << recording;
    EXPECT_NE(recording.find("# result game=2 "), std::string::npos) << recording;
    EXPECT_NE(parseHighScores(run.read("HS"))->slots[0].name.find('Z'), std::string::npos) << "the run saved";
    run = runGame(dir, "--verify run.replay");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("rank 1: as claimed"), std::string::npos) << run.output;

    run = runGame(dir, "--headless --replay replay.txt --record missing/run.replay");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(run.output, "vorlane: missing/run.replay: cannot be written: No such file or directory\n");

    // A recording written over the replay it plays or over the table would empty them as it opened.
    const std::string tableBytes = run.read("HS");
    for (const char* args :
         {"--replay replay.txt --record replay.txt", "--replay replay.txt --record ./replay.txt",
          "--replay replay.txt --record HS", "--replay replay.txt --scores t --record t"}) {
        run = runGame(dir, std::string("--headless ") + args);
        EXPECT_EQ(run.status, 2) << args << ": " << run.output;
        EXPECT_NE(run.output.find("would write over"), std::string::npos) << run.output;
    }
    EXPECT_EQ(run.read("replay.txt"), replay);
    EXPECT_EQ(run.read("HS"), tableBytes);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlane::test
