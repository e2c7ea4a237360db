// SPDX-License-Identifier: GPL-3.0-or-later
// Captions for the sounds that tell the player something: the speaker's schedule listened to, and the few
// tunes that carry news (the oxygen running low, a key taken) recognised by their notes, so that a host can
// show them as words over the picture while they sound. Hosts only: nothing here touches the game's screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/sound.hpp"

namespace vorlane {

class Captions final : public SoundSink {
  public:
    // Every entry goes on to `next` too (the speaker), when there is one.
    explicit Captions(SoundSink* next = nullptr) : next_(next) {}
    void setNext(SoundSink* next) { next_ = next; }

    void scheduled(const SoundEntry& entry) override;
    // With the game's sound off the warning still gets its caption, for as long as the tune would sound.
    void silentCue(SoundCue cue, double atUs) override;
    // The caption sounding at game time `us`, or empty.
    std::string at(double us) const;
    // The run went back to its start: what was heard belongs to a time that is gone.
    void clear();

  private:
    struct Heard {
        std::string text;
        double fromUs, untilUs;
    };
    struct Tone {
        double frequencyHz, startUs, endUs;
    };
    SoundSink* next_;
    std::array<Tone, 4> last_{};  // the newest tones, oldest first
    int count_ = 0;
    std::vector<Heard> heard_;
};

}  // namespace vorlane
