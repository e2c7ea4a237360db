// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker through the audio device: the game's sound schedule played as a square wave on game time,
// softened a little by default, following the same game-to-wall clock the window sleeps by.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "hosts/sdl/wall_clock.hpp"
#include "pc/sound.hpp"

namespace vorlane {

// The tones still to sound, on game time. Rests are the silence between them; a Stop silences at once and
// cancels everything queued after its time.
class ToneSchedule {
  public:
    void add(const SoundEntry& entry);
    // The frequency sounding at game time t, 0 for silence. Times asked must not go backwards: tones over are
    // forgotten.
    double frequencyAt(double t);
    std::size_t pending() const { return tones_.size(); }
    // Nothing sounds from game time a (asked in order, as frequencyAt) to b.
    bool silentThrough(double a, double b);

  private:
    struct Tone {
        double startUs, endUs, frequencyHz;
    };
    std::deque<Tone> tones_;
};

// A square wave whose phase runs on across changes of pitch, each sample the wave's average over the sample's
// span (so high notes do not alias into other pitches).
struct SquareWave {
    double phase = 0;  // 0..1, high in the first half of the cycle
    float next(double frequencyHz, double sampleRate);
};

// The mild low-pass that takes the edge off the bare speaker.
struct LowPass {
    float coefficient = 1;  // 1: passes everything
    float state = 0;
    static LowPass at(double cutoffHz, double sampleRate);
    float next(float x) { return state += coefficient * (x - state); }
};

// Renders the schedule into samples: the synthesis without any device.
struct SpeakerSynth {
    ToneSchedule schedule;
    SquareWave wave;
    LowPass filter;
    bool softened = true;
    float amplitude = 0.2f;
    // n samples starting at game time startUs, each stepUs of game time later than the one before.
    void render(Sint16* out, int n, double startUs, double stepUs, double sampleRate);
};

// The stream the device plays: the synthesis kept in step with game time as the wall clock tells it. The
// device's own clock may run a little fast or slow against the wall clock; the stream's position in game
// time is steered towards where the clock says it should be (a short, fixed lag behind it) in either
// direction. Steering changes how fast the schedule is read, never a tone's pitch in samples. Far behind (a
// jump of the clock, a stall) it follows at once; far ahead it waits.
struct SpeakerStream {
    // Farther than this behind where it should be, the stream jumps there; farther ahead, it waits in
    // silence.
    static constexpr double jumpAfterUs = 100'000;
    // A difference is taken up with a time constant of a quarter second, reading the schedule at most 10 %
    // faster or slower: enough for a device clock a few percent off, which then leaves the stream a steady
    // 5 ms or so from where it should be.
    static constexpr double steerPerSecond = 4;
    static constexpr double steerMost = 0.1;

    SpeakerSynth synth;
    int rate = 48000;
    double lagUs = 50'000;  // how far the stream runs behind the clock: tones are known before they sound
    double positionUs = 0;  // game time of the next sample
    bool started = false;
    unsigned generation = 0;

    // n samples as the device asks for them at wall time `wallUs`.
    void fill(Sint16* out, int n, const WallClock& clock, std::int64_t wallUs);
};

// The audio device playing the schedule. It is the game's sound sink; the window tells it the clock.
class SpeakerDevice : public SoundSink {
  public:
    SpeakerDevice() = default;
    SpeakerDevice(const SpeakerDevice&) = delete;
    SpeakerDevice& operator=(const SpeakerDevice&) = delete;
    ~SpeakerDevice() override;

    // Opens the default device and starts it; false with `error` when there is none to be had.
    bool open(bool softened, std::string& error);
    // Loudness in percent of the full level (0 to 100).
    void setVolume(int percent);
    // The square wave softened a little, or bare, from the next sample on.
    void setSoftened(bool softened);
    void scheduled(const SoundEntry& entry) override;
    // The clock the stream follows; while paused the stream is silent and stands still.
    void follow(const WallClock& clock, bool paused);
    // The run begins again from program start: everything scheduled so far is forgotten.
    void restart();
    int sampleRate() const { return stream_.rate; }

  private:
    static void callback(void* self, Uint8* stream, int len);
    void fill(Sint16* out, int n);

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    std::mutex mutex_;  // the audio thread and the game share everything below
    SpeakerStream stream_;
    WallClock clock_;
    bool paused_ = false;
};

}  // namespace vorlane
