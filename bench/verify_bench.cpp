// SPDX-License-Identifier: GPL-3.0-or-later
// --verify's speed: a recording of eleven whole games at level 2 in which nobody moves (three men lost to
// the oxygen in each, 9000 passes a game, 99,000 passes in all) played again headless from its start, as
// --verify plays it. The figure to read is "games_100k": whole games of 100,000 passes verified per second.
#include <benchmark/benchmark.h>

#include <string>

#include "replay/recording.hpp"
#include "replay/replay_file.hpp"
#include "verify/verify.hpp"

namespace vorlane {
namespace {

std::string elevenGames() {
    std::string text = "100 key Enter\n";
    for (long long k = 0; k < 11; ++k) {
        const long long at = 300 + k * 280'000;
        text += std::to_string(at) + " key p\n" + std::to_string(at + 100) + " key 2\n";
    }
    // A look at the table at the end keeps the run going until the last game is over.
    return text + std::to_string(300 + 11 * 280'000) + " key v\n";
}

void verifyWholeRun(benchmark::State& bench) {
    std::string error;
    const auto replay = parseReplay(elevenGames(), "bench", error);
    if (!replay) {
        bench.SkipWithError(error.c_str());
        return;
    }
    const HighScoreTable table = startingTable("");
    long passes = 0;
    std::size_t games = 0;
    for (auto _ : bench) {
        const std::vector<GameResult> results = replayResults(*replay, table);
        games = results.size();
        passes = results.empty() ? 0 : results.back().pass;
        benchmark::DoNotOptimize(results.data());
    }
    bench.counters["games"] = static_cast<double>(games);
    bench.counters["passes"] = static_cast<double>(passes);
    bench.counters["games_100k"] = benchmark::Counter(static_cast<double>(passes) / 100'000.0,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(verifyWholeRun)->Unit(benchmark::kMillisecond);

// A recording of many short games (P, 1, Esc, a second of game time each) with a claim for each, checked as
// --verify checks a file: the claims are matched as the games end, so the time grows with the games, not with
// their square. The figure to read is the time for 100,000 and for 200,000 games.
void verifyManyClaims(benchmark::State& bench) {
    const auto games = bench.range(0);
    std::string text = "100 key Enter\n";
    for (long long k = 0; k < games; ++k) {
        const long long at = 1000 + k * 1000;
        text += std::to_string(at) + " key p\n" + std::to_string(at + 100) + " key 1\n" +
                std::to_string(at + 600) + " key Esc\n";
    }
    std::string error;
    const auto replay = parseReplay(text, "bench", error);
    if (!replay) {
        bench.SkipWithError(error.c_str());
        return;
    }
    replayGames(*replay, startingTable(""), {}, [&](const GameResult& r) { text += resultComment(r); });
    for (auto _ : bench) {
        const RecordingCheck check = checkRecording("bench", text, {});
        if (!check.ok || static_cast<long long>(check.games.size()) != games)
            bench.SkipWithError("claims differ");
        benchmark::DoNotOptimize(check.games.data());
    }
    bench.counters["games"] = static_cast<double>(games);
}
BENCHMARK(verifyManyClaims)->Arg(100'000)->Arg(200'000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlane
