// SPDX-License-Identifier: GPL-3.0-or-later
// A sound sink for tests: it keeps every request the game schedules, in order, to be checked afterwards.
#pragma once

#include <optional>
#include <vector>

#include "pc/sound.hpp"

namespace vorlane::test {

struct ToneLog : SoundSink {
    std::vector<SoundEntry> entries;
    void scheduled(const SoundEntry& e) override { entries.push_back(e); }

    // How many requests of `kind` were made (at `frequencyHz` only, when given).
    int count(SoundEntry::Kind kind, std::optional<double> frequencyHz = std::nullopt) const {
        int n = 0;
        for (const SoundEntry& e : entries)
            if (e.kind == kind && (!frequencyHz || e.frequencyHz == *frequencyHz)) ++n;
        return n;
    }
    // The tones alone, in order.
    std::vector<SoundEntry> tones() const {
        std::vector<SoundEntry> out;
        for (const SoundEntry& e : entries)
            if (e.kind == SoundEntry::Kind::Tone) out.push_back(e);
        return out;
    }
};

}  // namespace vorlane::test
