// Plays any bytes as a replay through the whole game, headless, from start-up: whatever the keys and the
// stick do (any room, level, halftime, name entry, start code), the game must neither crash nor trip a
// sanitizer. Each run is bounded in main-loop passes, scene passes and game time, so a run that can never
// end shows up as a fuzzer timeout. The high-score file lives in a scratch folder, removed before each run,
// so every input plays from the same default table.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "cli/dumps.hpp"
#include "cli/replay.hpp"
#include "driver/run.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/replaying.hpp"

namespace {

std::string scratchHighScores;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/vorlane-game-fuzz-XXXXXX";
    if (!mkdtemp(dir)) {
        std::perror("game fuzz: scratch folder");
        std::abort();
    }
    scratchHighScores = std::string(dir) + "/HS";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlane;
    std::string error;
    auto replay = parseReplay(std::string(reinterpret_cast<const char*>(data), size), "fuzz", error);
    if (!replay) return 0;

    RunLimits limits;
    limits.stopAfterPasses = 3000;
    limits.stopAfterScenePasses = 3000;
    limits.stopAtMs = 120'000;
    for (const char* suffix : {"", ".bak", ".tmp"}) unlink((scratchHighScores + suffix).c_str());

    HeadlessHost inner;
    ReplayingHost host(inner, std::move(replay), limits);
    auto game = std::make_unique<Game>(host);
    game->highScorePath = scratchHighScores;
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
