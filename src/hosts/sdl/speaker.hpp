// The PC speaker through the audio device: the game's sound schedule played as a square wave on game time,
// softened a little by default, following the same game-to-wall clock the window sleeps by.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "hosts/sdl/wall_clock.hpp"
#include "platform/sound.hpp"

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

// The audio device playing the schedule. It is the game's sound sink; the window tells it the clock.
class SpeakerDevice : public SoundSink {
  public:
    SpeakerDevice() = default;
    SpeakerDevice(const SpeakerDevice&) = delete;
    SpeakerDevice& operator=(const SpeakerDevice&) = delete;
    ~SpeakerDevice() override;

    // Opens the default device and starts it; false with `error` when there is none to be had.
    bool open(bool softened, std::string& error);
    void scheduled(const SoundEntry& entry) override;
    // The clock the stream follows; while paused the stream is silent and stands still.
    void follow(const WallClock& clock, bool paused);
    // The run begins again from program start: everything scheduled so far is forgotten.
    void restart();
    int sampleRate() const { return rate_; }

  private:
    static void callback(void* self, Uint8* stream, int len);
    void fill(Sint16* out, int n);

    SDL_AudioDeviceID device_ = 0;
    bool subsystem_ = false;
    std::mutex mutex_;  // the audio thread and the game share everything below
    SpeakerSynth synth_;
    WallClock clock_;
    bool paused_ = false;
    bool started_ = false;
    unsigned generation_ = 0;
    double positionUs_ = 0;  // game time of the next sample
    int rate_ = 48000;
    double lagUs_ = 50'000;  // how far the stream runs behind the clock: tones are known before they sound
};

}  // namespace vorlane
