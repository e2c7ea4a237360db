// Feeds arbitrary bytes to the replay reader: it must refuse or accept every input without crashing, name the
// line of what it refuses, and give events in the order a replay requires.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/replay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto replay = vorlane::parseReplay(text, "fuzz", error);
    if (!replay) {
        if (error.rfind("fuzz:", 0) != 0) std::abort();
        return 0;
    }
    for (std::size_t i = 1; i < replay->timed.size(); ++i)
        if (replay->timed[i].whenMs < replay->timed[i - 1].whenMs) std::abort();
    for (std::size_t i = 1; i < replay->byPass.size(); ++i)
        if (replay->byPass[i].pass < replay->byPass[i - 1].pass) std::abort();
    for (const auto& e : replay->timed)
        if (e.kind == vorlane::ReplayEvent::Kind::KeyPress && vorlane::replayKeyName(e.key).empty())
            std::abort();
    return 0;
}
