// The command line and the replay reader, through the real executable.
#include <gtest/gtest.h>

#include "cli/run_support.hpp"

namespace vorlane::test {

TEST(CommandLine, HelpAndVersionSucceed) {
    const auto dir = scratchDir("help");
    EXPECT_EQ(runGame(dir, "--help").status, 0);
    const GameRun version = runGame(dir, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_NE(version.output.find("vorlane"), std::string::npos);
}

TEST(CommandLine, BadWordsGiveUsageAndStatusTwo) {
    const auto dir = scratchDir("usage");
    for (const char* args : {"--bogus", "--stop-at-ms", "--stop-at-ms -5", "--stop-after-passes x", "--speed 1000",
                             "--scale 0", "--headless=yes"}) {
        const GameRun run = runGame(dir, args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_NE(run.output.find("usage"), std::string::npos) << args;
    }
}

TEST(CommandLine, MalformedReplayLineIsRefusedWithItsNumber) {
    const auto dir = scratchDir("badreplay");
    struct Case {
        const char* replay;
        const char* message;
    };
    for (const Case& c : {
             Case{"# fine\n\n100 key Enter\n200 key Bogus\n", "replay.txt:4:"},
             Case{"100 key Enter\n50 key x\n", "replay.txt:2:"},
             Case{"p0 key x\n", "replay.txt:1:"},
             Case{"10 stick 300 70 0\n", "replay.txt:1:"},
             Case{"10 stick 70 70 2\n", "replay.txt:1:"},
             Case{"10 jump\n", "replay.txt:1:"},
             Case{"ten key x\n", "replay.txt:1:"},
             Case{"10 key\n", "replay.txt:1:"},
         }) {
        const GameRun run = runGame(dir, "--headless --replay replay.txt", c.replay);
        EXPECT_EQ(run.status, 2) << c.replay;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.replay << " said: " << run.output;
    }
}

TEST(CommandLine, PassAndTimeStampsMayInterleave) {
    const auto dir = scratchDir("interleave");
    const GameRun run = runGame(dir, "--headless --replay replay.txt --stop-at-ms 500 --dump-state state.json",
                            "p5 key x\n100 key Enter\np3 key y\n");
    EXPECT_EQ(run.status, 2) << "pass stamps going back are refused too";
    const GameRun ok = runGame(dir, "--headless --replay replay.txt --stop-at-ms 500 --dump-state state.json",
                           "p3 key x\n100 key Enter\np5 key y\n200 quit\n");
    EXPECT_EQ(ok.status, 0) << ok.output;
}

TEST(CommandLine, RunWithoutInputEndsTenSecondsAfterStart) {
    const auto dir = scratchDir("idle");
    const GameRun run = runGame(dir, "--headless --dump-state state.json");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.read("state.json").find("\"clockMs\": 10000,"), std::string::npos) << run.read("state.json");
}

TEST(CommandLine, StopAtMsAndQuitEndTheRun) {
    const auto dir = scratchDir("stops");
    GameRun run = runGame(dir, "--headless --stop-at-ms 250 --dump-state state.json");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.read("state.json").find("\"clockMs\": 250,"), std::string::npos);
    run = runGame(dir, "--headless --replay replay.txt --dump-state state.json", "300 quit\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.read("state.json").find("\"clockMs\": 300,"), std::string::npos);
}

TEST(CommandLine, DumpsHaveTheirFormats) {
    const auto dir = scratchDir("dumps");
    const GameRun run = runGame(dir, "--headless --stop-at-ms 50 --dump-screen screen.pgm --dump-text text.txt "
                                 "--dump-sound sound.txt --dump-state state.json");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string pgm = run.read("screen.pgm");
    ASSERT_EQ(pgm.size(), std::string("P5\n320 200\n3\n").size() + 64000);
    EXPECT_EQ(pgm.rfind("P5\n320 200\n3\n", 0), 0u);
    const std::string text = run.read("text.txt");
    EXPECT_EQ(text.size(), 25u * 81u) << "the story screen is the 80-column text screen";
    const std::string state = run.read("state.json");
    for (const char* key : {"\"clockMs\"", "\"passes\"", "\"scenePasses\"", "\"screenMode\": \"text\"",
                            "\"menuStatic\": false", "\"robotX\": [", "\"startCode\": \"\"", "\"highScores\""})
        EXPECT_NE(state.find(key), std::string::npos) << key;
}

}  // namespace vorlane::test
