// SPDX-License-Identifier: GPL-3.0-or-later
// Main-loop passes per second in drawn rooms: room 1 with the man walking to and fro and the robots
// patrolling, and room 2 at level 5 with the robots chasing, aiming and firing short beams at a man out of
// their reach. Every allocation is counted, so a pass that reaches for the heap shows in the "allocs/pass"
// counter.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "play/stages.hpp"
#include "support/play_harness.hpp"

namespace {

// Counts operator new across the benchmark program; only ever read as a difference around a timed loop.
std::atomic<long> allocations{0};

}  // namespace

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc{};
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace vorlane {
namespace {

void setLevel(test::PlayHarness& h, int level) {
    h.state.level = level;
    applyLevelSettings(h.state);
}

// Passes with the oxygen held well below its warning, so the man never runs out of it.
void runPasses(benchmark::State& bench, test::PlayHarness& h) {
    long passes = 0;
    long passAllocations = 0;
    long aiming = 0;  // passes that end with some robot taking aim: the shooting really happens
    for (auto _ : bench) {
        h.state.oxygen = 0;
        const long before = allocations.load(std::memory_order_relaxed);
        const PassStep next = h.pass();
        passAllocations += allocations.load(std::memory_order_relaxed) - before;
        benchmark::DoNotOptimize(next);
        if (next) {
            bench.SkipWithError("the man left play");
            break;
        }
        ++passes;
        for (const float dir : h.state.robotDir) aiming += robotAiming(dir) ? 1 : 0;
    }
    bench.SetItemsProcessed(passes);
    bench.counters["aiming/pass"] =
        passes == 0 ? 0.0 : static_cast<double>(aiming) / static_cast<double>(passes);
    bench.counters["allocs/pass"] =
        passes == 0 ? 0.0 : static_cast<double>(passAllocations) / static_cast<double>(passes);
}

void room1Walking(benchmark::State& bench) {
    auto h = std::make_unique<test::PlayHarness>();
    setLevel(*h, 1);
    h->state.keyboardControl = 1;
    h->showRoom(1);
    h->pressExtended('M');  // he walks right until the screen edge turns him, and so on
    runPasses(bench, *h);
}
BENCHMARK(room1Walking);

void room2Level5Shooting(benchmark::State& bench) {
    auto h = std::make_unique<test::PlayHarness>();
    setLevel(*h, 5);
    h->state.keyboardControl = 1;
    h->showRoom(2);
    // On robot 2's row but on the next platform, more than a beam's length away from anywhere it can walk.
    h->placePlayer(250, 16);
    runPasses(bench, *h);
}
BENCHMARK(room2Level5Shooting);

}  // namespace
}  // namespace vorlane

BENCHMARK_MAIN();
