// SPDX-License-Identifier: GPL-3.0-or-later
// The run host on a run driven a millisecond of game time a wait: each replay event reaches the game at
// the first wait or read of the input at or after its time (or as its pass begins), and each stop ends the
// run at the very wait it comes due, however the passes, the scene passes and the input before it moved it.
#include "replay/run_host.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "replay/replay_file.hpp"
#include "support/game_harness.hpp"

namespace vorlane::test {
namespace {

struct Ending {
    std::int64_t atMs = -1;              // game time when the run stopped
    std::string unreachable;             // StopUnreachable's message; empty for a plain stop
    std::vector<std::string> delivered;  // "MS KEY" for each key, at the game time it reached the game
};

using Moments = std::function<bool(std::int64_t ms)>;

// Before each millisecond a pass begins where `passAt` says; then game time moves on a millisecond with a
// wait and a read of the input, and a halftime scene pass ends where `scenePassAt` says.
Ending play(
    const std::string& text, const RunLimits& limits, const Moments& passAt,
    const Moments& scenePassAt = [](std::int64_t) { return false; }) {
    Ending end;
    std::optional<Replay> replay;
    if (!text.empty()) {
        std::string error;
        replay = parseReplay(text, "replay", error);
        EXPECT_TRUE(replay) << error;
    }
    TestHost inner;
    RunHost host(inner, replay, limits);
    auto g = std::make_unique<Game>(host);
    auto takeKeys = [&] {
        for (Key k; !(k = g->input.keys.pop()).empty();)
            end.delivered.push_back(std::to_string(g->clockUs / 1000) + " " + replayKeyName(k));
    };
    long passes = 0, scenePasses = 0;
    try {
        for (std::int64_t ms = 0; ms < 100'000; ++ms) {
            if (passAt(ms)) host.passBegins(*g, ++passes);
            takeKeys();
            g->clockUs += 1000;
            hostWaited(host, *g, WaitKind::Pass);
            takeKeys();
            host.poll(*g);
            takeKeys();
            if (scenePassAt(ms)) host.scenePassEnded(*g, ++scenePasses);
        }
    } catch (const StopUnreachable& stop) {
        end.atMs = g->clockUs / 1000;
        end.unreachable = stop.message;
    } catch (const RunStopped&) {
        end.atMs = g->clockUs / 1000;
    }
    return end;
}

RunLimits idleEnd() {
    RunLimits limits;
    limits.idleEndUs = 10'000'000;
    return limits;
}

RunLimits unreachableAfterPasses(std::int64_t passes, std::int64_t scenePasses) {
    RunLimits limits;
    if (passes > 0) limits.stopAfterPasses = passes;
    if (scenePasses > 0) limits.stopAfterScenePasses = scenePasses;
    limits.unreachableAfterUs = 10'000'000;
    return limits;
}

RunLimits stopAt(std::int64_t ms, std::int64_t passes = 0) {
    RunLimits limits;
    limits.stopAtMs = ms;
    if (passes > 0) limits.stopAfterPasses = passes;
    return limits;
}

TEST(RunHost, EventsArriveOnTimeAndEveryStopEndsTheRunAtItsWait) {
    const auto never = [](std::int64_t) { return false; };
    const auto every40 = [](std::int64_t ms) { return ms % 40 == 0; };
    const auto every40Until = [](std::int64_t last) {
        return [last](std::int64_t ms) { return ms % 40 == 0 && ms <= last; };
    };
    const struct {
        const char* what;
        std::string replay;
        RunLimits limits;
        Moments passAt, scenePassAt;
        Ending expected;
    } cases[] = {
        {"idle: 10 s after the last event",
         "100 key a\n4321 key b\n",
         idleEnd(),
         never,
         never,
         {14321, "", {"100 a", "4321 b"}}},
        {"idle without a replay: 10 s after the start", "", idleEnd(), never, never, {10000, "", {}}},
        // Pass 300 begins at 11960 ms: the passes played keep the run going past 10 s after the key at 100.
        {"idle: passes keep it going while an event waits for a pass",
         "100 key a\np300 key b\n",
         idleEnd(),
         every40,
         never,
         {21960, "", {"100 a", "11960 b"}}},
        {"idle: 10 s after the last pass when the event's pass never comes",
         "100 key a\np300 key b\n",
         idleEnd(),
         every40Until(2000),
         never,
         {12000, "", {"100 a"}}},
        {"idle: events stamped for passes alone",
         "p2 key a\np5 key b\n",
         idleEnd(),
         every40Until(1000),
         never,
         {10160, "", {"40 a", "160 b"}}},
        {"unreachable: 10 s after the last pass",
         "100 key a\n",
         unreachableAfterPasses(1000, 0),
         every40Until(3000),
         never,
         {13000,
          "the run cannot reach its stop (--stop-after-passes 1000): at 13000 ms of game time no input is "
          "left "
          "to come, and the game has waited for some for 10 s",
          {"100 a"}}},
        // Scene passes end after their wait, a millisecond on from the moment they are counted at.
        {"unreachable: 10 s after the last scene pass",
         "",
         unreachableAfterPasses(0, 500),
         never,
         [](std::int64_t ms) { return ms % 10 == 0 && ms < 4000; },
         {13991,
          "the run cannot reach its stop (--stop-after-scene-passes 500): at 13991 ms of game time no input "
          "is "
          "left to come, and the game has waited for some for 10 s",
          {}}},
        {"unreachable: an event still to come keeps it going",
         "100 key a\n20000 key b\n",
         unreachableAfterPasses(1000, 100),
         never,
         never,
         {30000,
          "the run cannot reach its stop (--stop-after-passes 1000, --stop-after-scene-passes 100): at 30000 "
          "ms "
          "of game time no input is left to come, and the game has waited for some for 10 s",
          {"100 a", "20000 b"}}},
        {"--stop-at-ms before the next event",
         "100 key a\n3000 key b\n",
         stopAt(2500),
         every40,
         never,
         {2500, "", {"100 a"}}},
        {"--stop-after-passes as pass 11 would begin",
         "100 key a\n",
         stopAt(99'000, 10),
         every40,
         never,
         {400, "", {"100 a"}}},
    };
    for (const auto& c : cases) {
        const Ending end = play(c.replay, c.limits, c.passAt, c.scenePassAt);
        EXPECT_EQ(end.atMs, c.expected.atMs) << c.what;
        EXPECT_EQ(end.unreachable, c.expected.unreachable) << c.what;
        EXPECT_EQ(end.delivered, c.expected.delivered) << c.what;
    }
}

}  // namespace
}  // namespace vorlane::test
