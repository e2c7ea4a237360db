// SPDX-License-Identifier: GPL-3.0-or-later
// Reading replays: lines per second through the checking scan alone, and through the scan and then every
// event read back by the two cursors, as a run plays them. The replay is a generated one of about 36 MB with
// keys, stick changes, pass-stamped keys and comments mixed as a long recording has them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "replay/replay_file.hpp"

namespace vorlane {
namespace {

struct Generated {
    std::string text;
    std::int64_t lines = 0;
    std::string path;  // the text written to a file, read as a run reads its replay

    Generated() = default;
    Generated(Generated&&) = default;
    // The file is this run's own: removed when the benchmark ends.
    ~Generated() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

// A fixed sequence (no clock, no random device), so every run of the benchmark reads the same text.
const Generated& generated() {
    static const Generated g = [] {
        Generated out;
        const char* const names[] = {"Left",  "Right", "Up",   "Down", "Space", "p",
                                     "Enter", "End",   "PgDn", "s",    "c"};
        std::uint32_t seed = 5;
        auto next = [&](std::uint32_t below) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % below;
        };
        std::int64_t ms = 0, pass = 0;
        while (out.text.size() < 36'000'000) {
            const std::uint32_t r = next(100);
            if (r < 5) {
                out.text += "# a comment line in the middle\n";
            } else if (r < 15) {
                pass += next(4);
                out.text += "p" + std::to_string(pass + 1) + " key " + names[next(11)] + "\n";
            } else if (r < 55) {
                ms += next(4);
                out.text += std::to_string(ms) + " stick " + std::to_string(next(256)) + " " +
                            std::to_string(next(256)) + " " + std::to_string(next(2)) + "\n";
            } else {
                ms += next(4);
                out.text += std::to_string(ms) + " key " + names[next(11)] + "\n";
            }
            ++out.lines;
        }
        // A name of its own (mkstemp), so two runs at once never write or read each other's file.
        std::string name = (std::filesystem::temp_directory_path() / "vorlane-replay-bench-XXXXXX").string();
        const int fd = mkstemp(name.data());
        if (fd < 0) throw std::runtime_error("cannot create a temporary file for the replay benchmark");
        close(fd);
        out.path = name;
        std::ofstream(out.path, std::ios::binary | std::ios::trunc) << out.text;
        return out;
    }();
    return g;
}

void BM_CheckReplay(benchmark::State& state) {
    const Generated& g = generated();
    for (auto _ : state) {
        std::string error;
        auto replay = readReplay(g.path, error);
        if (!replay) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(replay);
    }
    state.SetItemsProcessed(state.iterations() * g.lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g.text.size()));
}
BENCHMARK(BM_CheckReplay)->Unit(benchmark::kMillisecond);

void BM_CheckAndPlayReplay(benchmark::State& state) {
    const Generated& g = generated();
    for (auto _ : state) {
        std::string error;
        const auto replay = readReplay(g.path, error);
        if (!replay) state.SkipWithError(error.c_str());
        std::int64_t sum = 0;
        for (const auto which : {ReplayCursor::Events::Timed, ReplayCursor::Events::ByPass}) {
            ReplayCursor cursor(*replay, which);
            for (const ReplayEvent* e; (e = cursor.peek()) != nullptr; cursor.next()) sum += e->when;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * g.lines);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g.text.size()));
}
BENCHMARK(BM_CheckAndPlayReplay)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorlane
