// SPDX-License-Identifier: GPL-3.0-or-later
// Going back and forth over a recorded run in the window: every seek shows exactly what a headless run
// stopped at the same pass shows, and a rewound run's recording replays to where the window ended, keeping no
// score.
#include "hosts/sdl/transport.hpp"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "cli/dumps.hpp"
#include "driver/run.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/sdl/sdl_host.hpp"
#include "replay/recording.hpp"
#include "replay/run_host.hpp"
#include "scoring/high_scores.hpp"
#include "verify/verify.hpp"

namespace vorlane {
namespace {

// A wall clock that moves only while the window sleeps, running what the test planned for a moment of it.
struct PlannedTime : WindowTime {
    std::int64_t us = 1'000'000'000;
    std::vector<std::pair<std::int64_t, std::function<void()>>> planned;  // in order

    void then(std::int64_t afterUs, std::function<void()> what) {
        const std::int64_t last = planned.empty() ? us : planned.back().first;
        planned.emplace_back(last + afterUs, std::move(what));
    }
    std::int64_t nowUs() override { return us; }
    void sleep(int ms) override {
        us += ms * 1000LL;
        while (!planned.empty() && planned.front().first <= us) {
            auto what = std::move(planned.front().second);
            planned.erase(planned.begin());
            what();
        }
    }
};

void press(SDL_Scancode sc, const char* text = nullptr) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    SDL_PushEvent(&e);
    if (!text) return;
    SDL_Event t{};
    t.type = SDL_TEXTINPUT;
    std::strncpy(t.text.text, text, sizeof t.text.text - 1);
    SDL_PushEvent(&t);
}

void close() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// Where a run stands: its state and screen dumps and its passes.
struct Snapshot {
    std::string state, screen;
    long passes = 0;
};

Snapshot snapshotOf(const Game& g) {
    return {stateJson(g), screenPgm(g), g.passes};
}

// The window's run as the program runs it: begun again from the start whenever the window goes back in time.
struct WindowRun {
    PlannedTime time;
    std::unique_ptr<Host> window;
    std::unique_ptr<RunHost> host;
    std::unique_ptr<Game> game;
    std::string highScorePath = "HS";

    WindowRun(Options o, const Replay* replay, const Settings& settings = {}) {
        o.mute = true;
        o.scale = 1;
        std::string error;
        window = makeSdlHost(o, settings, replay, error, &time);
        if (!window) throw std::runtime_error("no window: " + error);
    }
    void play(const std::optional<Replay>& replay) {
        for (bool again = true; again;) {
            again = false;
            game.reset();
            host = std::make_unique<RunHost>(*window, replay, RunLimits{});
            game = std::make_unique<Game>(*host);
            game->highScorePath = highScorePath;
            try {
                run(*game);
            } catch (const RunRestart&) {
                again = true;
            } catch (const QuitRequested&) {
            }
        }
    }
    // As the program watches a recording: the run ends 10 s of game time after its input ran out, and the
    // window then holds on its last picture until the watcher leaves; a seek from there plays it again.
    void watchToEnd(const std::optional<Replay>& replay) {
        auto* w = static_cast<WindowHost*>(window.get());
        for (bool again = true; again;) {
            again = false;
            game.reset();
            host = std::make_unique<RunHost>(*window, replay, RunLimits::unattended());
            game = newRunGame(*host);
            game->highScorePath = highScorePath;
            bool ended = false;
            try {
                run(*game);
                ended = true;
            } catch (const RunRestart&) {
                again = true;
            } catch (const QuitRequested&) {
                ended = true;
            } catch (const RunStopped&) {
                ended = true;
            }
            if (!ended) continue;
            try {
                w->watchedToEnd(*game);
            } catch (const RunRestart&) {
                again = true;
            }
        }
    }
};

// No window, and the high-score file in memory.
struct TableHost final : QuietHost {
    Storage& storage() override { return files; }
    MemoryStorage files;
};

// The same replay played headless with no window, stopped just before pass `passes` + 1 would begin.
Snapshot headlessAt(const Replay& replay, long passes) {
    TableHost inner;
    inner.files.files["HS"] = formatHighScores(startingTable(""));
    RunLimits limits;
    limits.stopAfterPasses = passes;
    RunHost host(inner, replay, limits);
    Game g(host);
    try {
        run(g);
    } catch (const RunStopped&) {
    }
    return snapshotOf(g);
}

std::filesystem::path scratch(const std::string& name) {
    auto dir =
        std::filesystem::temp_directory_path() / ("vorlane-transport-" + std::to_string(getpid()) + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(Transport, EverySeekShowsWhatTheHeadlessRunShowsAtThatPass) {
    const auto dir = scratch("seek");
    // A whole game at level 2 in which nobody moves: three men lost, then the table and the menu.
    const std::string text = "100 key Enter\n300 key p\n400 key 2\n400000 key v\n";
    std::string error;
    const auto replay = parseReplay(text, "run", error);
    ASSERT_TRUE(replay) << error;

    Options o;
    WindowRun w(o, &*replay);
    std::vector<Snapshot> seen;
    // Held with Space, each seek lands and the window holds there: what it holds is looked at.
    const std::vector<std::vector<SDL_Scancode>> seeks = {
        {SDL_SCANCODE_M},                     // 3 s before the first man is lost
        {SDL_SCANCODE_M},                     // the second
        {SDL_SCANCODE_LEFT},                  // back 5 s
        {SDL_SCANCODE_HOME, SDL_SCANCODE_N},  // the start, then on to the game
        {SDL_SCANCODE_PERIOD},                // one pass on
        {SDL_SCANCODE_F, SDL_SCANCODE_M},     // fast, and the first man again
        {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT}};
    w.time.then(300'000, [] { press(SDL_SCANCODE_SPACE); });
    for (const auto& keys : seeks) {
        w.time.then(200'000, [keys] {
            for (const SDL_Scancode k : keys) press(k);
        });
        w.time.then(1'000'000, [&] { seen.push_back(snapshotOf(*w.game)); });
    }
    w.time.then(100'000, close);
    w.play(replay);

    ASSERT_EQ(seen.size(), seeks.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const Snapshot want = headlessAt(*replay, seen[i].passes);
        EXPECT_EQ(seen[i].state, want.state) << "after seek " << i;
        EXPECT_TRUE(seen[i].screen == want.screen) << "the screen after seek " << i;
    }
    // The game begins at pass 1; each man is lost at the end of 3000 passes in his room, and shown from 3 s
    // (100 passes) before.
    const long man1 = seen[0].passes, man2 = seen[1].passes;
    EXPECT_TRUE(man1 > 2890 && man1 < 3000) << man1;
    EXPECT_TRUE(man2 > 5890 && man2 < 6000) << man2;
    EXPECT_TRUE(seen[2].passes > man2 - 175 && seen[2].passes < man2 - 155) << "back 5 s: " << seen[2].passes;
    EXPECT_EQ(seen[3].passes, 0) << "the start, then the game's first pass about to begin";
    EXPECT_EQ(seen[4].passes, 1);
    EXPECT_EQ(seen[5].passes, man1);
    EXPECT_TRUE(seen[6].passes > man1 - 340 && seen[6].passes < man1 - 320) << seen[6].passes;
    std::filesystem::remove_all(dir);
}

// At its end a watched recording holds on its last picture instead of closing: seeking back plays it again, N
// finds no next game and stays, and Esc, Q or closing the window ends watching.
TEST(Transport, AWatchedRecordingHoldsAtItsEndUntilTheWatcherLeaves) {
    const auto dir = scratch("end");
    // Into a game at level 1, left with Esc at 2 s: the input runs out there, and the run ends at 12 s.
    const std::string text = "100 key Enter\n300 key p\n400 key 1\n2000 key Esc\n";
    std::string error;
    const auto replay = parseReplay(text, "run", error);
    ASSERT_TRUE(replay) << error;
    Options o;
    const struct {
        std::function<void()> leave;
        const char* how;
    } ways[] = {{[] { press(SDL_SCANCODE_Q); }, "Q"},
                {[] { press(SDL_SCANCODE_ESCAPE); }, "Esc"},
                {close, "closing the window"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        WindowRun w(o, &*replay);
        std::vector<std::int64_t> clockMs;
        auto look = [&] { clockMs.push_back(w.game->clockUs / 1000); };
        w.time.then(20'000'000, look);                           // held at the end
        w.time.then(100'000, [] { press(SDL_SCANCODE_LEFT); });  // back 5 s: played again from there
        w.time.then(500'000, look);
        w.time.then(20'000'000, [] { press(SDL_SCANCODE_N); });  // at the end again: no next game
        w.time.then(1'000'000, look);
        w.time.then(1'000'000, way.leave);
        w.watchToEnd(replay);
        ASSERT_EQ(clockMs.size(), 3u);
        EXPECT_GE(clockMs[0], 12'000);
        EXPECT_LT(clockMs[0], 12'100) << "the window held at the end";
        EXPECT_GE(clockMs[1], clockMs[0] - 5000 + 400);
        EXPECT_LT(clockMs[1], clockMs[0] - 5000 + 700) << "back 5 s and on at the normal pace";
        EXPECT_EQ(clockMs[2], clockMs[0]) << "still at the end";
    }
    std::filesystem::remove_all(dir);
}

TEST(Transport, ARewoundRunReplaysToTheWindowsEndAndKeepsNoScore) {
    const auto dir = scratch("rewind");
    // A table any game beats: the game over would ask for a name, but this run is practice.
    const std::string table = "A\r\n-1\r\nB\r\n-2\r\nC\r\n-3\r\nD\r\n-4\r\nE\r\n-5\r\n";
    std::ofstream(dir / "HS", std::ios::binary) << table;
    Options o;
    o.recordPath = (dir / "run.replay").string();
    Settings settings;
    settings.set("rewind", "F8");  // the rewind key is the settings'
    WindowRun w(o, nullptr, settings);
    w.highScorePath = (dir / "HS").string();
    w.time.then(500'000, [] { press(SDL_SCANCODE_RETURN); });
    w.time.then(500'000, [] { press(SDL_SCANCODE_C, "c"); });
    w.time.then(300'000, [] { press(SDL_SCANCODE_P, "p"); });
    w.time.then(300'000, [] { press(SDL_SCANCODE_1, "1"); });
    w.time.then(2'000'000, [] { press(SDL_SCANCODE_RIGHT); });  // at 3.6 s of game time
    w.time.then(4'400'000, [] { press(SDL_SCANCODE_F8); });     // at 8 s: back to 3 s, before the walk
    w.time.then(6'000'000, [] { press(SDL_SCANCODE_F8); });     // at 9 s: back to 4 s
    w.time.then(2'000'000, [] { press(SDL_SCANCODE_LEFT); });
    w.time.then(300'000'000, close);  // long after the third man is lost
    w.play(std::nullopt);

    std::ifstream in(dir / "run.replay");
    std::stringstream recording;
    recording << in.rdbuf();
    std::ifstream hs(dir / "HS", std::ios::binary);
    std::stringstream hsNow;
    hsNow << hs.rdbuf();
    EXPECT_EQ(hsNow.str(), table) << "a practice game enters no score";
    EXPECT_EQ(w.game->state.men, 0);

    std::string error;
    const auto replay = parseReplay(recording.str(), "run", error);
    ASSERT_TRUE(replay) << error << "\n" << recording.str();
    EXPECT_EQ(recording.str().find("key Right"), std::string::npos) << "the walk was rewound away";
    EXPECT_NE(recording.str().find("key Left"), std::string::npos);
    const auto results = resultsFromComments(recording.str());
    ASSERT_EQ(results.size(), 1u) << recording.str();
    EXPECT_TRUE(results[0].practice);
    EXPECT_EQ(results[0].rank, 0);
    EXPECT_EQ(results[0].end, "over");

    // Played again headless from its own comment lines' table: the same end, and the claim holds.
    TableHost inner;
    inner.files.files["HS"] = formatHighScores(startingTable(recording.str()));
    RunHost host(inner, replay, RunLimits{});
    Game g(host);
    try {
        run(g);
    } catch (const QuitRequested&) {
    }
    EXPECT_EQ(stateJson(g), stateJson(*w.game));
    EXPECT_TRUE(screenPgm(g) == screenPgm(*w.game));
    const std::string path = (dir / "run.replay").string();
    std::FILE* sink = std::tmpfile();
    EXPECT_EQ(verifyRecordings({path}, false, sink, sink), 0);
    std::fclose(sink);
    std::filesystem::remove_all(dir);
}

// Paused in play by P, then rewound to before play began (the story screen): the game stays paused with the
// same notice, and P still goes on, as it would have in play.
TEST(Transport, ARewindDuringAPauseStaysPausedAndWhatPausedItStillGoesOn) {
    const auto dir = scratch("pause");
    std::ofstream(dir / "HS", std::ios::binary) << formatHighScores(defaultHighScores());
    Options o;
    o.recordPath = (dir / "run.replay").string();
    WindowRun w(o, nullptr);
    w.highScorePath = (dir / "HS").string();
    long passesAtPause = -1;
    w.time.then(500'000, [] { press(SDL_SCANCODE_RETURN); });
    w.time.then(500'000, [] { press(SDL_SCANCODE_P, "p"); });
    w.time.then(300'000, [] { press(SDL_SCANCODE_1, "1"); });
    w.time.then(2'000'000, [] { press(SDL_SCANCODE_P, "p"); });  // paused in play, at about 3.3 s
    w.time.then(500'000, [] { press(SDL_SCANCODE_F9); });        // back to 0: the story screen
    w.time.then(1'000'000, [&] { passesAtPause = w.game->passes; });
    w.time.then(1'000, [] { press(SDL_SCANCODE_P, "p"); });  // goes on
    w.time.then(500'000, [] { press(SDL_SCANCODE_RETURN); });
    w.time.then(500'000, [] { press(SDL_SCANCODE_P, "p"); });
    w.time.then(300'000, [] { press(SDL_SCANCODE_1, "1"); });
    w.time.then(3'000'000, close);
    w.play(std::nullopt);
    EXPECT_EQ(passesAtPause, 0) << "the rewind landed before play";
    EXPECT_TRUE(w.game->playing) << "P went on, and the keys after it played";
    EXPECT_GT(w.game->passes, 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vorlane
