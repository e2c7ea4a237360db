// SPDX-License-Identifier: GPL-3.0-or-later
// The game's tasks: a run whose host gives the thread back at every wait it may (as the page does) plays
// exactly the game a run that never suspends plays, and the frames of its tasks come and go on their stack.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/dumps.hpp"
#include "cli/options.hpp"
#include "driver/run.hpp"
#include "replay/replay_file.hpp"
#include "replay/run_host.hpp"
#include "support/play_harness.hpp"

namespace vorlane {
namespace {

const std::filesystem::path goldenDir = std::filesystem::path(VORLANE_SOURCE_DIR) / "tests/cli/golden";

// Asks to sleep at every wait, at every pass begun and at every scene pass ended, as the page's host may;
// counts the sleeps the game really gave the thread back for.
struct SleepyHost : QuietHost {
    MemoryStorage files;
    long sleepsAsked = 0;
    Storage& storage() override { return files; }
    void passBegins(Game& g, long) override { ask(g); }
    void scenePassEnded(Game& g, long) override { ask(g); }
    void ask(Game& g) {
        g.sleep.ms = 1;
        ++sleepsAsked;
    }

  protected:
    void waited(Game& g, WaitKind) override { ask(g); }
};

struct Played {
    std::string state, screen;
    long suspensions = 0;
    std::string ending;
};

// Plays a golden replay headless with its stop options, on `inner`; a host that asks to sleep is resumed
// at once, as the page resumes the game from its event loop.
Played play(const std::string& name, Host& inner) {
    std::string error;
    const std::string path = (goldenDir / (name + ".replay")).string();
    const auto replay = readReplay(path, error);
    EXPECT_TRUE(replay) << error;
    // The options the golden run is played with, on the replay's first line.
    std::ifstream file(path);
    std::string first;
    std::getline(file, first);
    std::istringstream args(first.rfind("# args:", 0) == 0 ? first.substr(7) : "");
    std::vector<std::string> words;
    for (std::string w; args >> w;) words.push_back(w);
    const auto options = parseOptions(words, error);
    EXPECT_TRUE(options) << error;
    RunHost host(inner, *replay, RunLimits::from(*options, true));
    auto g = newRunGame(host);
    Played out;
    try {
        Task<void> run = play(*g);
        while (!run.done()) {
            ++out.suspensions;
            EXPECT_GE(g->sleep.ms, 0) << "the game suspended without a sleep asked for";
            g->sleep.resume();
        }
        now(std::move(run));
        out.ending = "exit";
    } catch (const RunStopped&) {
        out.ending = "stopped";
    }
    out.state = stateJson(*g);
    out.screen = screenPgm(*g);
    return out;
}

TEST(Tasks, AGameThatGivesTheThreadBackAtEveryWaitPlaysTheSameGame) {
    for (const char* name : {"shooting_robots_room2", "halftime_level3", "game_over", "special_room"}) {
        SCOPED_TRACE(name);
        struct Files : QuietHost {
            MemoryStorage files;
            Storage& storage() override { return files; }
        } still;
        SleepyHost sleepy;
        const Played once = play(name, still);
        const Played resumed = play(name, sleepy);
        EXPECT_EQ(once.suspensions, 0);
        // A suspension for every sleep asked at a wait the game awaits: all but the sound queue's.
        EXPECT_GT(resumed.suspensions, 100);
        EXPECT_LE(resumed.suspensions, sleepy.sleepsAsked);
        EXPECT_EQ(resumed.ending, once.ending);
        EXPECT_EQ(resumed.state, once.state);
        EXPECT_EQ(resumed.screen, once.screen) << "the screen differs once the run ends";
    }
}

// The hidden ladder's bonus rests inside a pass: the main loop, suspended in its flashing or not, goes on
// with that pass and stands where 39 passes played one by one stand.
TEST(Tasks, TheMainLoopSuspendedInTheLaddersBonusGoesOnWithThatPass) {
    enum class How { PassByPass, MainLoop, MainLoopSuspending };
    std::string ended[3];
    long suspensions[3] = {0, 0, 0};
    for (const How how : {How::PassByPass, How::MainLoop, How::MainLoopSuspending}) {
        const auto k = static_cast<std::size_t>(how);
        test::PlayHarness h;
        h.host.asksToSleep = how == How::MainLoopSuspending;
        h.state.keyboardControl = 1;
        h.showRoom(4);
        h.parkRobots();
        h.placePlayer(68, 52);  // on top of the first ladder, whose way down pays the bonus
        h.press(Key::extended('P'));
        if (how == How::PassByPass) {
            EXPECT_EQ(h.passes(39), std::nullopt);
        } else {
            h.host.stopBeforePass = 40;
            try {
                Task<void> run = play(h.game, Stage::MainLoop);
                while (!run.done()) {
                    ++suspensions[k];
                    h.game.sleep.resume();
                }
                now(std::move(run));
            } catch (const RunStopped&) {
            }
        }
        EXPECT_EQ(h.state.score, 10000);
        ended[k] = stateJson(h.game) + screenPgm(h.game);
    }
    EXPECT_EQ(suspensions[1], 0);
    // 320 flashing steps, and a pass begun and ended for each of the 39 passes.
    EXPECT_GE(suspensions[2], 320 + 2 * 39);
    EXPECT_EQ(ended[1], ended[0]);
    EXPECT_EQ(ended[2], ended[0]);
}

TEST(Tasks, FramesBeyondABlockComeBackInTheirOrder) {
    FrameStack frames;
    // Three frames too large to share a block, then a small one on top, taken back last in, first out; the
    // same pushes again land where they landed the first time.
    const std::size_t sizes[] = {40000, 40000, 100000, 32};
    std::vector<void*> first;
    for (int round = 0; round < 2; ++round) {
        std::vector<void*> pushed;
        for (const std::size_t n : sizes) {
            auto* p = static_cast<unsigned char*>(frames.push(n));
            std::fill(p, p + n, static_cast<unsigned char>(pushed.size()));
            pushed.push_back(p);
        }
        for (std::size_t i = 0; i < pushed.size(); ++i)
            EXPECT_EQ(*static_cast<unsigned char*>(pushed[i]), i) << "frame " << i << " was overwritten";
        for (auto it = pushed.rbegin(); it != pushed.rend(); ++it) frames.pop(*it);
        if (round == 0)
            first = pushed;
        else
            EXPECT_EQ(pushed, first);
    }
}

}  // namespace
}  // namespace vorlane
