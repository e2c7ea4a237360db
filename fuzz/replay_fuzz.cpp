// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the replay reader: it must refuse or accept every input without crashing, name the
// line of what it refuses, and give back, through its cursors, every event it counted, in the order a replay
// requires.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "replay/replay_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vorlane::ReplayCursor;
    using vorlane::ReplayEvent;
    std::string error;
    const auto replay =
        vorlane::parseReplay(std::string(reinterpret_cast<const char*>(data), size), "fuzz", error);
    if (!replay) {
        if (error.rfind("fuzz:", 0) != 0) std::abort();
        for (const char c : error)
            if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) == 127) std::abort();
        return 0;
    }
    for (const auto which : {ReplayCursor::Events::Timed, ReplayCursor::Events::ByPass}) {
        ReplayCursor cursor(*replay, which);
        std::uint64_t count = 0;
        std::int64_t last = 0;
        for (const ReplayEvent* e; (e = cursor.peek()) != nullptr; cursor.next()) {
            if (e->byPass != (which == ReplayCursor::Events::ByPass) || e->when < last) std::abort();
            if (e->kind == ReplayEvent::Kind::KeyPress && vorlane::replayKeyName(e->key()).empty())
                std::abort();
            last = e->when;
            ++count;
        }
        if (count != (which == ReplayCursor::Events::ByPass ? replay->passEvents : replay->timedEvents))
            std::abort();
    }
    return 0;
}
