// SPDX-License-Identifier: GPL-3.0-or-later
// Holds the replay reader's quick reading of a line against its full reading: wherever the quick one gives
// an event, the full one must give the same event, and a line the full reading refuses names its fault.
// Each line of the input is read both ways, so whole replays are good seeds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "replay/replay_file.hpp"

namespace {

bool same(const vorlane::ReplayEvent& a, const vorlane::ReplayEvent& b) {
    return a.when == b.when && a.kind == b.kind && a.byPass == b.byPass && a.keyFirst == b.keyFirst &&
           a.keySecond == b.keySecond && a.keyLength == b.keyLength && a.x == b.x && a.y == b.y &&
           a.button == b.button;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        // One line as the reader hands them out: its end of line, and a carriage return before it, left off.
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > vorlane::maxReplayLineBytes) continue;
        vorlane::ReplayEvent quick;
        const bool quickly = vorlane::readReplayLineQuickly(line, quick);
        const vorlane::ReplayLineReading full = vorlane::readReplayLineFully(line);
        if (quickly && (full.kind != vorlane::ReplayLineReading::Kind::Event || !same(quick, full.event)))
            std::abort();
        if (full.kind == vorlane::ReplayLineReading::Kind::Bad && full.problem.empty()) std::abort();
    }
    return 0;
}
