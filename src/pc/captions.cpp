// SPDX-License-Identifier: GPL-3.0-or-later
// Recognising the tunes that carry news in the speaker's schedule.
#include "pc/captions.hpp"

#include <algorithm>
#include <cmath>

namespace vorlane {

namespace {

// The tunes, by the pitches of their notes (whatever their lengths and the rests between them).
struct Tune {
    std::array<double, 4> notesHz;
    const char* caption;
};
// The oxygen warning: four G's of the third octave. A key taken: C, F, A and the next C.
constexpr Tune tunes[] = {
    {{784, 784, 784, 784}, "Oxygen low"},
    {{523, 698, 880, 1047}, "Key taken"},
};

}  // namespace

void Captions::scheduled(const SoundEntry& e) {
    if (next_) next_->scheduled(e);
    if (e.kind == SoundEntry::Kind::Stop) {
        // What had not sounded yet never will: a caption ends where the sound was cut.
        for (Heard& h : heard_) h.untilUs = std::min(h.untilUs, e.startUs);
        std::erase_if(heard_, [](const Heard& h) { return h.untilUs <= h.fromUs; });
        count_ = 0;
        return;
    }
    if (e.kind != SoundEntry::Kind::Tone) return;
    if (count_ == 4)
        std::rotate(last_.begin(), last_.begin() + 1, last_.end());
    else
        ++count_;
    last_[static_cast<std::size_t>(count_ - 1)] = {e.frequencyHz, e.startUs, e.startUs + e.durationUs};
    if (count_ < 4) return;
    for (const Tune& t : tunes) {
        bool same = true;
        for (std::size_t i = 0; i < 4; ++i) same = same && std::abs(last_[i].frequencyHz - t.notesHz[i]) <= 2;
        if (!same) continue;
        // Older captions that are over by now are dropped as new ones come.
        std::erase_if(heard_, [&](const Heard& h) { return h.untilUs < last_[0].startUs; });
        heard_.push_back({t.caption, last_[0].startUs, last_[3].endUs});
        count_ = 0;
        return;
    }
}

void Captions::silentCue(SoundCue cue, double atUs) {
    if (next_) next_->silentCue(cue, atUs);
    if (cue != SoundCue::OxygenLow) return;
    // The warning's four eighth notes at the tune's pace last a second; the words stay a little longer, so
    // that they can be read.
    std::erase_if(heard_, [&](const Heard& h) { return h.untilUs < atUs; });
    heard_.push_back({"Oxygen low", atUs, atUs + 2'000'000});
}

std::string Captions::at(double us) const {
    for (const Heard& h : heard_)
        if (us >= h.fromUs && us < h.untilUs) return h.text;
    return {};
}

void Captions::clear() {
    heard_.clear();
    count_ = 0;
}

}  // namespace vorlane
