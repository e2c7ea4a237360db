// SPDX-License-Identifier: GPL-3.0-or-later
// Plays any bytes as a replay through the whole game, headless, from start-up: whatever the keys and the
// stick do (any room, level, halftime, name entry, start code), the game must neither crash nor trip a
// sanitizer. Each run is bounded in main-loop passes, scene passes and game time, so a run that can never
// end shows up as a fuzzer timeout. The high-score file is kept in memory, fresh for each run, so every
// input plays from the same default table and nothing on the machine changes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/dumps.hpp"
#include "driver/run.hpp"
#include "interface/storage.hpp"
#include "replay/replay_file.hpp"
#include "replay/run_host.hpp"

namespace {

// The headless host with its files in memory: no window, no waiting, no input of its own.
class MemoryHost final : public vorlane::Host {
  public:
    void waited(vorlane::Game&, vorlane::WaitKind) override {}
    void poll(vorlane::Game&) override {}
    void passBegins(vorlane::Game&, long) override {}
    void scenePassEnded(vorlane::Game&, long) override {}
    vorlane::Storage& storage() override { return storage_; }

  private:
    vorlane::MemoryStorage storage_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlane;
    std::string error;
    auto replay = parseReplay(std::string(reinterpret_cast<const char*>(data), size), "fuzz", error);
    if (!replay) return 0;

    RunLimits limits;
    limits.stopAfterPasses = 3000;
    limits.stopAfterScenePasses = 3000;
    limits.stopAtMs = 120'000;

    MemoryHost inner;
    RunHost host(inner, std::move(replay), limits);
    auto game = std::make_unique<Game>(host);
    if (const auto start = host.start()) game->start = *start;
    SoundLog sound;
    game->sound.sinks.push_back(&sound);
    try {
        run(*game);
    } catch (const QuitRequested&) {
    } catch (const RunStopped&) {
    } catch (const GameFailure&) {
        // A failure the game reports (a file it cannot write) ends the run as it does for the player.
    }
    // The dumps read every field, wherever the run left the game.
    const std::string state = stateJson(*game), screen = screenPgm(*game), text = textDump(*game);
    if (state.empty() || screen.empty() || text.empty()) std::abort();
    sound.text();
    return 0;
}
