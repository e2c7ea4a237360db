// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker through the audio device: the game's sound schedule played as a band-limited square wave on
// game time, through a small speaker's response by default, following the same game-to-wall clock the window
// sleeps by.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "hosts/sdl/wall_clock.hpp"
#include "pc/sound.hpp"
#include "pc/speaker_wave.hpp"

namespace vorlane {

// The tones still to sound, on game time. Rests are the silence between them; a Stop silences at once and
// cancels everything queued after its time.
class ToneSchedule {
  public:
    struct Tone {
        double startUs, endUs, frequencyHz;
        unsigned long long id;  // each tone added has its own
    };
    void add(const SoundEntry& entry);
    // The frequency sounding at game time t, 0 for silence. Times asked must not go backwards: tones over are
    // forgotten.
    double frequencyAt(double t);
    std::size_t pending() const { return tones_.size(); }
    // Nothing sounds from game time a (asked in order, as frequencyAt) to b.
    bool silentThrough(double a, double b);
    // The first tone not over by game time t (those over are forgotten), or none.
    const Tone* firstEndingAfter(double t);
    const Tone* front() const { return tones_.empty() ? nullptr : &tones_.front(); }
    void popFront() { tones_.pop_front(); }
    // Forgets every tone begun before game time t, whole: a tone is heard from its start or not at all.
    void dropBegunBefore(double t);

  private:
    std::deque<Tone> tones_;
    unsigned long long nextId_ = 0;
};

// Renders the schedule into samples: the synthesis without any device. The square wave is made of
// band-limited steps at their exact times; its pitch runs on the device's samples, and each tone begins on
// a rising edge at its start (the same way every time after silence) and runs on without a break in phase
// into a tone that follows straight after it. The wave then plays through the speaker model.
struct SpeakerSynth {
    // How far past a buffer's end the schedule is read: a step is spread over samples on either side of it.
    static constexpr int lookahead = StepBuffer::reach;

    ToneSchedule schedule;
    SpeakerModel model;
    float amplitude = 0.2f;

    void configure(SpeakerKind kind, double sampleRate) { model = SpeakerModel(kind, sampleRate); }
    // n samples starting at game time startUs, each stepUs of game time later than the one before.
    void render(Sint16* out, int n, double startUs, double stepUs, double sampleRate);
    // The stream moves to game time t: what sounds stops at once, and tones begun before t are dropped.
    void jumpTo(double t);
    // n samples with the schedule left unread: what sounds stops at once and only its fading end is heard.
    void hold(Sint16* out, int n);

  private:
    void emit(double position, double level);
    void finish(Sint16* out, int n);

    StepBuffer steps_;
    std::vector<double> scratch_;
    double horizon_ = lookahead;  // samples from the next one out that the schedule has been read to
    bool sounding_ = false;
    unsigned long long toneId_ = 0;  // the tone sounding
    double nextEdge_ = 0;            // where the wave next flips, in samples from the next one out
    double halfPeriod_ = 0;          // in samples
    int sign_ = 0;                   // +1 high, -1 low
    double level_ = 0;               // the level after every step emitted
};

// The stream the device plays: the synthesis kept in step with game time as the wall clock tells it. The
// device's own clock may run a little fast or slow against the wall clock; the stream's position in game
// time is steered towards where the clock says it should be (a short, fixed lag behind it) in either
// direction. Steering changes how fast the schedule is read, never a tone's pitch in samples. It never reads
// past the time the game has reached, so a stall of the whole program (the game and the audio thread alike)
// loses nothing: when it resumes the stream goes on from where it stood. Far behind (the device stood still
// while the game went on, or the clock jumped) it follows at once, dropping the tones begun in between
// whole; far ahead it waits.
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
    // The game time the game has reached (every tone before it is scheduled); unknown, so no bound, until
    // the game says.
    double reachedUs = std::numeric_limits<double>::infinity();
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

    // Opens the default device and starts it, the wave played through `kind`; false with `error` when there
    // is none to be had.
    bool open(SpeakerKind kind, std::string& error);
    // Loudness in percent of the full level (0 to 100).
    void setVolume(int percent);
    // What the square wave plays through (the small speaker, or nothing), from the next sample on.
    void setKind(SpeakerKind kind);
    void scheduled(const SoundEntry& entry) override;
    // The clock the stream follows; while paused the stream is silent and stands still.
    void follow(const WallClock& clock, bool paused);
    // The game has reached game time `gameUs`: every tone before it is scheduled.
    void reached(double gameUs);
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
