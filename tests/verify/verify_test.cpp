// SPDX-License-Identifier: GPL-3.0-or-later
// --verify plays recordings headless against the table each started with, and catches a claim that does not
// hold.
#include "verify/verify.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/run_support.hpp"
#include "replay/recording.hpp"
#include "replay/replay_file.hpp"

namespace vorlane {
namespace {

// A table any score beats, a game at level 2 in which nobody moves (its 0 points take rank 1, and "Z" is
// entered), then a game at level 1 left with Esc.
const std::string recording =
    "# vorlane recording\n"
    "# table rank=1 score=-1 name=\"A\"\n# table rank=2 score=-2 name=\"B\"\n# table rank=3 score=-3 "
    "name=\"C\"\n"
    "# table rank=4 score=-4 name=\"D\"\n# table rank=5 score=-5 name=\"E\"\n"
    "0 control keyboard\n"
    "100 key Enter\n300 key p\n400 key 2\n290000 key Z\n290100 key Enter\n300000 key p\n300100 key 1\n"
    "310000 key Esc\n";

TEST(Verify, ReportsEachGameAgainstItsOwnTableAndCatchesAnEditedClaim) {
    const auto dir = test::scratchDir("verify");
    std::ofstream(dir / "run.replay") << recording;
    test::GameRun run = test::runGame(dir, "--verify --json run.replay");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(
                  "{\"game\": 1, \"pass\": 9000, \"ms\": 276400, \"score\": 0, \"level\": 2, \"rooms\": "
                  "0, \"end\": \"over\", \"rank\": 1, \"practice\": false, \"startLevel\": 2}, \"claim\": "
                  "\"none\""),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"level\": 1, \"rooms\": 0, \"end\": \"left\", \"rank\": 0"),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "HS")) << "the table lives in memory only";

    // The claims as the window writes them hold; one edited by hand does not, nor one of a game never played.
    std::string error;
    const auto replay = parseReplay(recording, "run", error);
    ASSERT_TRUE(replay) << error;
    std::string claims;
    for (const GameResult& r : replayResults(*replay, startingTable(recording))) claims += resultComment(r);
    ASSERT_NE(claims.find("end=over rank=1 "), std::string::npos) << claims;
    std::ofstream(dir / "run.replay") << recording << claims;
    run = test::runGame(dir, "--verify run.replay");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("run.replay: game 1: score 0, level 2, 0 rooms cleared, game over at pass 9000 "
                              "(4:36), rank 1: as claimed"),
              std::string::npos)
        << run.output;

    std::string edited = claims;
    edited.replace(edited.find("rank=1"), 6, "rank=2");
    const struct {
        const char* name;
        std::string text;
        const char* says;
    } bad[] = {
        {"edited.replay", recording + edited, "DIFFERS from the claim"},
        {"unplayed.replay",
         recording + claims +
             "# result game=3 pass=1 ms=1 score=0 level=1 rooms=0 end=over "
             "rank=0 practice=no\n",
         "claimed but never played"},
    };
    for (const auto& b : bad) {
        std::ofstream(dir / b.name) << b.text;
        run = test::runGame(dir, std::string("--verify run.replay ") + b.name);
        EXPECT_EQ(run.status, 1) << b.name << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string(b.name) + ": " + "game 1"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(b.says), std::string::npos) << run.output;
    }
    run = test::runGame(dir, "--verify missing.replay");
    EXPECT_EQ(run.status, 2) << run.output;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlane
