// SPDX-License-Identifier: GPL-3.0-or-later
// The one-voice tone generator as the game sees it: tones and music-command texts become a schedule of tones
// and rests on game time, through a queue of 256 entries. No device lives here: a host listens to the
// schedule.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane {

// One scheduled entry, as queued: it starts sounding at startUs of game time and lasts durationUs.
struct SoundEntry {
    enum class Kind { Tone, Rest, Stop } kind = Kind::Tone;
    double startUs = 0;
    double durationUs = 0;
    double frequencyHz = 0;
};

// Whoever plays or records the schedule: every entry in the order queued. A Stop entry silences at once and
// cancels everything queued that has not yet sounded.
// A moment the game's sound tells the player of (the oxygen running low), reached while the game's sound is
// off, so that nothing was scheduled: a host may still show it in words.
enum class SoundCue { OxygenLow };

class SoundSink {
  public:
    virtual ~SoundSink() = default;
    virtual void scheduled(const SoundEntry& entry) = 0;
    // `cue` came at game time `atUs` with the game's sound off.
    virtual void silentCue(SoundCue /*cue*/, double /*atUs*/) {}
};

// State of the music-command interpreter, kept from one text to the next and never reset.
struct MusicState {
    int octave = 4;
    int tempo = 120;
    int defaultLength = 4;
    bool legato = false;  // "ML"; "MN" is normal: 7/8 sounding, 1/8 silent
    bool background = false;
};

struct Sound {
    static constexpr int queueCapacity = 256;
    MusicState music;
    // End times (game time, us) of the entries still queued, oldest first, in a ring.
    std::array<double, queueCapacity> queueEnds{};
    int queueHead = 0;
    int queueCount = 0;
    double scheduleEndUs = 0;  // when the last queued entry stops sounding
    std::vector<SoundSink*> sinks;
};

// A tone, rest or music text the game can never ask for: the program ends with this message.
struct SoundError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One parsed note or rest of a music text: a frequency of 0 is a rest.
struct MusicNote {
    double frequencyHz = 0;
    double lengthUs = 0;
    bool legato = false;
};
// Parses a music-command text against the state, updating the state; throws SoundError when malformed.
std::vector<MusicNote> parseMusic(MusicState& state, std::string_view text);

// The queue on game time. settleQueue drops the entries that have finished sounding by nowUs and returns how
// many are still queued; enqueue schedules an entry after the last one (or now, when the queue has run dry)
// and tells the sinks; stopSound empties the queue at once and tells the sinks.
int settleQueue(Sound& sound, double nowUs);
double nextQueueEndUs(const Sound& sound);
void enqueue(Sound& sound, double nowUs, SoundEntry::Kind kind, double durationUs, double frequencyHz);
void stopSound(Sound& sound, double nowUs);
// Tells the sinks of `cue`, which the game's sound (now off) would have sounded at game time `nowUs`.
void cueSilently(Sound& sound, SoundCue cue, double nowUs);

// Frequency of a note in an octave (0..6), semitone 0 = C .. 11 = B.
int noteFrequency(int octave, int semitone);

// Duration of playTone in clock ticks, kept to 1/32 tick, in microseconds.
double toneDurationUs(double ticks);

}  // namespace vorlane
