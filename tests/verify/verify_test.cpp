// SPDX-License-Identifier: GPL-3.0-or-later
// --verify plays recordings headless against the table each started with, and catches a claim that does not
// hold.
#include "verify/verify.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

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
    std::filesystem::remove_all(dir);
}

const std::filesystem::path sourceDir(VORLANE_SOURCE_DIR);

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs kept from the real window (typed with xdotool under Xvfb) and downloaded from the real page (typed in
// headless Chromium), both on keyboard control: the man walks, jumps from platform to platform, climbs, takes
// a key (250 points), walks off the edge and is lost; then Esc. Played on the stick, as --verify once did,
// the man never moves and the claims differ.
TEST(Verify, KeyboardRecordingsOfTheWindowAndThePagePlayAsTheRunnerPlaysThem) {
    const auto dir = test::scratchDir("verify-real");
    for (const char* name : {"window_keyboard.replay", "page_keyboard.replay"}) {
        std::filesystem::copy_file(sourceDir / "tests/verify" / name, dir / name);
        test::GameRun run = test::runGame(dir, std::string("--verify ") + name);
        EXPECT_EQ(run.status, 0) << name << "\n" << run.output;
        EXPECT_NE(
            run.output.find(std::string(name) + ": game 1: score 250, level 1, 0 rooms cleared, left by Esc"),
            std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("as claimed"), std::string::npos) << run.output;

        // The runner, stopped just before the Esc that leaves the game: the key taken, a man lost.
        const std::string text = fileText(dir / name);
        const std::size_t at = text.find("# result");
        const auto claim = parseResultComment(text.substr(at, text.find('\n', at) - at));
        ASSERT_TRUE(claim) << name;
        run = test::runGame(dir, std::string("--headless --replay ") + name + " --stop-at-ms " +
                                     std::to_string(claim->ms - 100) + " --dump-state state.json");
        const std::string state = run.read("state.json");
        EXPECT_EQ(test::field(state, "score"), "250") << name;
        EXPECT_EQ(test::field(state, "men"), "2") << name;
        EXPECT_EQ(test::field(state, "keyboardControl"), "1") << name;

        run = test::runGame(dir, std::string("--verify --json ") + name);
        EXPECT_NE(run.output.find("\"practice\": false, \"startLevel\": 1}, \"claim\": \"matches\""),
                  std::string::npos)
            << run.output;
    }
    std::filesystem::remove_all(dir);
}

// What is no recording, or a recording whose claim lines are damaged, is refused before anything is played,
// as
// --replay refuses it: exit status 2 and the runner's own words.
TEST(Verify, RefusesWhatIsNoRecordingAndDamagedClaimLines) {
    const auto dir = test::scratchDir("verify-refused");
    const std::string result =
        "# result game=1 pass=9000 ms=276400 score=0 level=2 rooms=0 end=over rank=1 practice=no\n";
    const std::string table =
        "# table rank=1 score=10 name=\"A\"\n# table rank=2 score=9 name=\"B\"\n"
        "# table rank=3 score=8 name=\"C\"\n# table rank=4 score=7 name=\"D\"\n";
    const std::string fifth = "# table rank=5 score=6 name=\"E\"\n";
    const struct {
        const char* args;
        std::string text;  // written to bad.replay when not empty
        const char* says;
    } cases[] = {
        {"bad.replay",
         "100 key Enter\n# result game=1 pass=5 ms=1 score=abc level=1 rooms=0 end=over rank=0\n",
         "bad.replay:2: score='abc' is no number"},
        {"bad.replay", "# result game=1 ms=1\n", "bad.replay:1: the line has no pass="},
        {"bad.replay", "# result game=1 pass=1 ms=1 score=0 level=1 rooms=0 end=won rank=0\n",
         "bad.replay:1: end='won' is none of over, left and unfinished"},
        {"bad.replay", "# result game=0 pass=1 ms=1 score=0 level=1 rooms=0 end=over rank=0\n",
         "bad.replay:1: game='0' is no whole number from 1"},
        {"bad.replay", result + result, "bad.replay:2: game 1 comes after game 1"},
        {"bad.replay", "# result\n", "bad.replay:1: a result line is KEY=VALUE words"},
        {"bad.replay", "# table rank=6 score=1 name=\"A\"\n",
         "bad.replay:1: rank='6' is no whole number from 1 to 5"},
        {"bad.replay", "# table rank=1 score=1 name=A\n", "bad.replay:1: name='A' is no quoted name"},
        {"bad.replay", table + "# table rank=4 score=7 name=\"D\"\n",
         "bad.replay:5: the table's rank 4 is given twice"},
        {"bad.replay", "0 control keyboard\n" + table, "bad.replay:2: the table has no rank 5"},
        {"bad.replay", table + fifth + "100 key Enter\n200 key Bogus\n",
         "bad.replay:7: 'Bogus' is no key name"},
        {"missing.replay", "", "vorlane: missing.replay: cannot be read: No such file or directory"},
        {"folder", "", "vorlane: folder: cannot be read: it is a directory"},
        {"/dev/null", "", "vorlane: /dev/null: cannot be read: it is not a regular file or a FIFO"},
        {"/dev/zero", "", "vorlane: /dev/zero: cannot be read: it is not a regular file or a FIFO"},
    };
    std::filesystem::create_directory(dir / "folder");
    for (const auto& c : cases) {
        if (!c.text.empty()) std::ofstream(dir / "bad.replay", std::ios::binary | std::ios::trunc) << c.text;
        test::GameRun run = test::runGame(dir, std::string("--verify ") + c.args);
        EXPECT_EQ(run.status, 2) << c.args << ": " << c.text << "\n" << run.output;
        EXPECT_EQ(run.output.find(c.says), 0u) << "want: " << c.says << "\n" << run.output;
        EXPECT_EQ(run.output.find("game 1: score"), std::string::npos) << "nothing is played\n" << run.output;
        run = test::runGame(dir, std::string("--verify --json ") + c.args);
        EXPECT_EQ(run.status, 2) << run.output;
        EXPECT_NE(run.output.find("\"error\": "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\"ok\": false}"), std::string::npos) << run.output;
    }

    // A well-formed table and claim hold; and a pipe is read as a file is.
    const std::string good =
        table + fifth + "0 control keyboard\n100 key Enter\n300 key p\n400 key 2\n280000 key v\n" +
        "# result game=1 pass=9000 ms=276400 score=0 level=2 rooms=0 end=over rank=0 practice=no\n";
    ASSERT_EQ(::mkfifo((dir / "pipe.replay").c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(dir / "pipe.replay", std::ios::binary) << good; });
    test::GameRun run = test::runGame(dir, "--verify pipe.replay");
    // A writer still waiting for a reader (the run never opened the pipe) is let go.
    const int unblock = ::open((dir / "pipe.replay").c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (unblock >= 0) ::close(unblock);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(
                  "pipe.replay: game 1: score 0, level 2, 0 rooms cleared, game over at pass 9000 (4:36), "
                  "no rank: as claimed"),
              std::string::npos)
        << run.output;
    std::filesystem::remove_all(dir);
}

// Files checked side by side come out in the order given, whichever finishes first, and say what they say one
// at a time; the status is the worst of them.
TEST(Verify, FilesCheckedAtOnceComeOutInTheOrderGiven) {
    const auto dir = test::scratchDir("verify-jobs");
    const std::string longRun = fileText(sourceDir / "tests/verify/window_keyboard.replay");
    std::string edited = longRun;
    edited.replace(edited.find(" score=250 "), 11, " score=260 ");
    const struct {
        const char* name;
        std::string text;
    } files[] = {
        {"long.replay", recording + "320000 key p\n320100 key 2\n"},  // a second whole game at level 2
        {"window.replay", longRun},
        {"edited.replay", edited},
        {"bad.replay", "100 key Nothing\n"},
        {"short.replay", "100 key Enter\n"},
    };
    std::string names;
    for (const auto& f : files) {
        std::ofstream(dir / f.name, std::ios::binary) << f.text;
        names += std::string(" ") + f.name;
    }
    for (const char* json : {"", "--json "}) {
        const test::GameRun one = test::runGame(dir, std::string("--verify ") + json + "--jobs 1" + names);
        const test::GameRun many = test::runGame(dir, std::string("--verify ") + json + "--jobs 5" + names);
        EXPECT_EQ(one.status, 2) << one.output;
        EXPECT_EQ(many.status, 2) << many.output;
        EXPECT_EQ(many.output, one.output);
        std::size_t at = 0;
        for (const auto& f : files) {
            if (std::string(f.name) == "bad.replay") continue;  // said on standard error
            const std::size_t found = one.output.find(std::string(json[0] ? "\"" : "") + f.name, at);
            EXPECT_NE(found, std::string::npos) << f.name << " in order\n" << one.output;
            at = found == std::string::npos ? at : found;
        }
    }
    std::filesystem::remove_all(dir);
}

// The check a server makes of a recording it was sent: the same playing as the files', from several threads
// at once, bounded in passes, and refusing what is no recording.
TEST(Verify, ChecksRecordingsHeldInMemoryFromSeveralThreadsAtOnce) {
    const std::string window = fileText(sourceDir / "tests/verify/window_keyboard.replay");
    std::string edited = window;
    edited.replace(edited.find(" rooms=0 "), 9, " rooms=1 ");
    const std::string unplayed =
        window + "# result game=2 pass=1 ms=1 score=0 level=1 rooms=0 end=over rank=0 practice=no\n";
    const struct {
        const std::string* text;
        bool ok;
        bool matches;
        std::size_t unplayed;
    } cases[] = {{&window, true, true, 0}, {&edited, false, false, 0}, {&unplayed, false, true, 1}};

    std::vector<RecordingCheck> checks(3 * 4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < checks.size(); ++i)
        threads.emplace_back([&, i] { checks[i] = checkRecording("run", *cases[i % 3].text, {}); });
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const RecordingCheck& c = checks[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(c.ok, cases[i % 3].ok);
        ASSERT_EQ(c.games.size(), 1u);
        EXPECT_EQ(c.games[0].matches, cases[i % 3].matches);
        ASSERT_TRUE(c.games[0].claimed);
        EXPECT_EQ(c.games[0].result.score, 250);
        EXPECT_EQ(c.games[0].result.startLevel, 1);
        EXPECT_EQ(c.games[0].result.end, "left");
        EXPECT_EQ(c.claimedNotPlayed.size(), cases[i % 3].unplayed);
    }

    // Bounded: the window's run is over 600 passes long, and idle polls count too.
    EXPECT_THROW(checkRecording("run", window, {.maxPasses = 300}), VerifyLimitReached);
    EXPECT_TRUE(checkRecording("run", window, {.maxPasses = 100'000}).ok);
    // A recording whose events lie far apart is stopped by the bound as soon as it is passed.
    try {
        checkRecording("far", "100 key Enter\n31536000000 key Esc\n", {.maxPasses = 10'000});
        ADD_FAILURE() << "a year of polls played through";
    } catch (const VerifyLimitReached&) {
    }

    const struct {
        std::string text;
        const char* says;
    } refused[] = {
        {"100 key Enter\n100 bogus\n", "run:2: "},
        {"# result game=1 pass=x\n", "run:1: pass='x' is no whole number"},
        {"# table rank=1 score=1 name=\"A\"\n", "run:1: the table has no rank 2"},
    };
    for (const auto& r : refused) {
        try {
            checkRecording("run", r.text, {});
            ADD_FAILURE() << r.text;
        } catch (const RecordingError& e) {
            EXPECT_EQ(std::string(e.what()).find(r.says), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace vorlane
