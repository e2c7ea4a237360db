// SPDX-License-Identifier: GPL-3.0-or-later
// The watching policy that the window and the page both follow, played on a real game: each command lands
// where README says (the next lost man 3 s before his last pass, back 5 s, the next game at its first pass, a
// step a pass on, a search past the recording's end back where it began), and a jump back is a fresh run from
// program start that shows exactly what the run showed there.
#include "replay/watching.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "game/game.hpp"
#include "replay/replay_file.hpp"
#include "replay/run_host.hpp"
#include "support/game_harness.hpp"

namespace vorlane {
namespace {

// Where a command came to rest.
struct Landing {
    std::int64_t clockUs = 0;
    long passes = 0;
    int men = 0;
    bool notFound = false;
};

// A host that does what the window and the page do with the policy: it tells it every moment, begins the run
// again when told to, and gives the next command once the last one has landed (the first at `startUs`).
class WatchingHost final : public Host {
  public:
    using Command = std::function<Watching::Then(Watching&, const Game&)>;
    WatchingHost(Watching& w, std::vector<Command> commands, std::int64_t startUs)
        : watching_(w), commands_(std::move(commands)), startUs_(startUs) {}

    void waited(Game& g, WaitKind kind) override {
        at(g, kind == WaitKind::Poll ? Moment::IdlePoll : Moment::OtherWait);
    }
    void poll(Game& g) override { at(g, Moment::Poll); }
    void passBegins(Game& g, long) override { at(g, Moment::PassBegin); }
    void scenePassEnded(Game& g, long) override { at(g, Moment::ScenePassEnd); }
    void gameEnded(Game&, GameEnd, int) override { watching_.gameEnded(); }
    Storage& storage() override { return files_; }

    std::vector<Landing> landings;

  private:
    void at(Game& g, Moment moment) {
        switch (watching_.at(g, moment)) {
            case Watching::Then::Restart:
                throw RunRestart{};
            case Watching::Then::Landed:
                landed(g);
                break;
            case Watching::Then::GoOn:
                break;
        }
        if (watching_.stepDone(g, moment)) landed(g);
        // The first command once the game is under way; the next at the first resting moment once the last
        // one has
        // come to rest.
        if (waiting_ && !watching_.catchingUp() && !watching_.stepping() &&
            (next_ > 0 || g.clockUs >= startUs_) &&
            (moment == Moment::PassBegin || moment == Moment::IdlePoll) && next_ < commands_.size()) {
            waiting_ = false;
            watching_.commandGiven();
            if (commands_[next_++](watching_, g) == Watching::Then::Restart) throw RunRestart{};
            if (!watching_.catchingUp() && !watching_.stepping()) landed(g);
        }
    }
    void landed(const Game& g) {
        landings.push_back({g.clockUs, g.passes, g.state.men, watching_.notFound()});
        waiting_ = true;
    }

    Watching& watching_;
    std::vector<Command> commands_;
    std::int64_t startUs_;
    std::size_t next_ = 0;
    bool waiting_ = true;
    MemoryStorage files_;
};

// Plays the replay with the commands, every jump back a fresh game, until the run ends.
std::vector<Landing> watch(const std::string& text, std::vector<WatchingHost::Command> commands,
                           std::int64_t startUs) {
    std::string error;
    const auto replay = parseReplay(text, "run", error);
    EXPECT_TRUE(replay) << error;
    Watching watching;
    watching.setInputEnd(inputEndOf(*replay));
    WatchingHost host(watching, std::move(commands), startUs);
    // As the page plays a replay: it ends 10 s of game time after its input ran out, and a search still going
    // then found nothing.
    for (bool again = true; again;) {
        RunHost replaying(host, replay, RunLimits::unattended());
        const auto game = newRunGame(replaying);
        try {
            run(*game);
            again = watching.runEnded() == Watching::Then::Restart;
        } catch (const RunRestart&) {
        } catch (const RunStopped&) {
            again = watching.runEnded() == Watching::Then::Restart;
        }
    }
    return host.landings;
}

// A whole game at level 2 in which nobody moves: each man is lost at the end of 3000 passes in his room.
const std::string standingStill = "100 key Enter\n300 key p\n400 key 2\n400000 key v\n";

using Then = Watching::Then;

TEST(Watching, EachCommandLandsWhereEveryHostShowsIt) {
    const std::vector<WatchingHost::Command> commands = {
        [](Watching& w, const Game& g) { return w.nextMan(g), Then::GoOn; },
        [](Watching& w, const Game& g) { return w.nextMan(g), Then::GoOn; },
        [](Watching& w, const Game& g) { return w.back(g); },
        [](Watching& w, const Game&) { return w.toStart(); },
        [](Watching& w, const Game& g) { return w.nextGame(g), Then::GoOn; },
        [](Watching& w, const Game& g) { return w.step(g), Then::GoOn; },
        [](Watching& w, const Game& g) { return w.seekTo(g, g.clockUs + 10'000'000); },
        [](Watching& w, const Game& g) { return w.nextGame(g), Then::GoOn; },  // there is none
    };
    const std::vector<Landing> l = watch(standingStill, commands, 1'000'000);
    ASSERT_EQ(l.size(), commands.size());
    // 3 s (100 passes) before each man's last pass, with him still there.
    EXPECT_TRUE(l[0].passes > 2895 && l[0].passes < 2905) << l[0].passes;
    EXPECT_EQ(l[0].men, 3);
    EXPECT_TRUE(l[1].passes > 5895 && l[1].passes < 5905) << l[1].passes;
    EXPECT_EQ(l[1].men, 2);
    // Back 5 s, to the whole millisecond: the first pass to begin at or after it.
    const std::int64_t backTo = (l[1].clockUs - Watching::backUs) / 1000 * 1000;
    EXPECT_GE(l[2].clockUs, backTo);
    EXPECT_LT(l[2].clockUs, backTo + 30'000);
    // The start rests at the first idle poll; the next game at its first pass about to begin.
    EXPECT_LT(l[3].clockUs, 100'000);
    EXPECT_EQ(l[4].passes, 0);
    EXPECT_EQ(l[5].passes, 1) << "one pass on";
    EXPECT_GE(l[6].clockUs, l[5].clockUs + 10'000'000);
    EXPECT_LT(l[6].clockUs, l[5].clockUs + 10'030'000);
    // No game after this one: the search runs past the recording's end and goes back where it began.
    EXPECT_TRUE(l[7].notFound);
    EXPECT_EQ(l[7].clockUs, l[6].clockUs);
}

// A man lost within 3.5 s of a search's start is the one just shown and is passed over; one lost later is
// found. Each search starts a while before the first man's last pass.
TEST(Watching, TheNextLostManIsOneLostMoreThanThreeAndAHalfSecondsOn) {
    const WatchingHost::Command nextMan = [](Watching& w, const Game& g) { return w.nextMan(g), Then::GoOn; };
    const std::vector<Landing> first = watch(standingStill, {nextMan}, 1'000'000);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first[0].men, 3);
    const std::int64_t lastPassUs = first[0].clockUs + 3'000'000;  // landed 3 s before it
    struct Case {
        std::int64_t beforeUs;  // the search starts this long before his last pass
        int men;                // the men left where it lands: 3 for him, 2 for the next man
    };
    for (const Case c : {Case{3'250'000, 2}, Case{3'750'000, 3}}) {
        const std::vector<Landing> l = watch(standingStill, {nextMan}, lastPassUs - c.beforeUs);
        ASSERT_EQ(l.size(), 1u) << c.beforeUs;
        EXPECT_EQ(l[0].men, c.men) << c.beforeUs;
        EXPECT_FALSE(l[0].notFound) << c.beforeUs;
    }
}

// Back 5 s lands on the whole millisecond at or before, never before the start.
TEST(Watching, BackFiveSecondsOnBothSidesOfItsBounds) {
    test::TestHost host;
    Game g(host);
    const struct {
        std::int64_t nowUs;
        std::int64_t backTo;
    } cases[] = {{0, 0},         {4'999'999, 0},    {5'000'000, 0},
                 {5'000'999, 0}, {5'001'000, 1000}, {12'345'678, 7'345'000}};
    for (const auto& c : cases) {
        g.clockUs = c.nowUs;
        EXPECT_EQ(Watching::backTarget(g), c.backTo) << c.nowUs;
        Watching w;
        EXPECT_EQ(w.back(g), c.backTo < c.nowUs ? Watching::Then::Restart : Watching::Then::GoOn) << c.nowUs;
    }
}

// The end of the recording is decided here once, for the window's strip and the page's: the run rests there
// until a command takes it back; a search that was still going when it ended is no end but a way back.
TEST(Watching, TheEndOfTheRecordingHoldsUntilACommandTakesTheRunBack) {
    test::TestHost host;
    Game g(host);
    g.clockUs = 20'000'000;
    Watching w;
    EXPECT_FALSE(w.atEnd());
    EXPECT_EQ(w.runEnded(), Then::GoOn);
    EXPECT_TRUE(w.atEnd());
    EXPECT_EQ(w.seekTo(g, g.clockUs + 1000), Then::GoOn);
    EXPECT_TRUE(w.atEnd()) << "nothing is left to play forward";
    EXPECT_EQ(w.back(g), Then::Restart);
    EXPECT_FALSE(w.atEnd());
    EXPECT_EQ(w.runEnded(), Then::GoOn);
    w.nextGame(g);
    EXPECT_EQ(w.runEnded(), Then::Restart);
    EXPECT_FALSE(w.atEnd());
    EXPECT_TRUE(w.notFound());
}

}  // namespace
}  // namespace vorlane
