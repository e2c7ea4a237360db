// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker's sound as samples, free of any device: steps in level spread over a short band-limited kernel
// (so a square wave's harmonics above half the sample rate never fold back as off-pitch tones), and the
// models of the speaker the wave plays through.
#pragma once

#include <vector>

namespace vorlane {

// Steps in level at any fraction of a sample. Each step is spread over `span` samples by a windowed-sinc
// kernel cut off just below half the sample rate, centred on the step, so a step is written ahead of the
// samples taken out: one at `position` (samples from the next sample out) must lie at least `reach`
// samples ahead.
class StepBuffer {
  public:
    static constexpr int span = 96;
    static constexpr int reach = span / 2 - 1;

    // A step of `height` at `position`, which is at least `reach`.
    void step(double position, double height);
    // The next n samples of the running level, into out.
    void take(double* out, int n);
    // No step is still spreading and the level is back at 0 (then held at exactly 0).
    bool quiet();

  private:
    std::vector<double> delta_;  // the level's change at each sample from the next one out
    int pendingEnd_ = 0;         // delta_ holds nothing from here on
    double sum_ = 0;             // the level at the last sample taken
};

// What the speaker's square wave plays through.
enum class SpeakerKind {
    Raw,    // nothing: the bare wave
    Small,  // a small speaker: no bass below about 120 Hz, no treble above about 4.8 kHz, and no DC
};

// A second-order section (transposed direct form II).
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1 = 0, z2 = 0;
    double next(double x) {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The speaker's response at one sample rate. Small is a third-order Butterworth high-pass at 120 Hz (a first-
// and a second-order section) and a second-order Butterworth low-pass at 4.8 kHz, made by the bilinear
// transform with the cut-offs held where they belong.
class SpeakerModel {
  public:
    static constexpr double highPassHz = 120;
    static constexpr double lowPassHz = 4800;

    SpeakerModel() = default;
    SpeakerModel(SpeakerKind kind, double sampleRate);
    SpeakerKind kind() const { return kind_; }
    double next(double x) {
        if (kind_ == SpeakerKind::Raw) return x;
        return sections_[2].next(sections_[1].next(sections_[0].next(x)));
    }
    // Everything the filters held has died away (then they are cleared, so silence costs nothing).
    bool atRest();
    // The gain at a frequency, as a ratio: what the filters do to a sine, without the wave.
    double gainAt(double hz, double sampleRate) const;
    // The filters' sections in the order the wave meets them (all three pass the wave through for Raw), for a
    // host that runs them in its own audio graph.
    static constexpr int sectionCount = 3;
    const Biquad& section(int i) const { return sections_[i]; }

  private:
    SpeakerKind kind_ = SpeakerKind::Raw;
    Biquad sections_[3];
};

}  // namespace vorlane
