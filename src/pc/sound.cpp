// SPDX-License-Identifier: GPL-3.0-or-later
// The music-command interpreter, the pitch table and the 256-entry tone queue on game time. Nothing here
// touches a device: the queue only tells its sinks what is to sound when.
#include "pc/sound.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "pc/pace.hpp"

namespace vorlane {

namespace {

// Octave 6, C to B, in Hz; every lower octave halves it.
constexpr int octaveSixHz[12] = {4186, 4435, 4699, 4978, 5274, 5588, 5920, 6272, 6645, 7040, 7459, 7902};

// Semitones of the note letters A..G above C.
constexpr int letterSemitone[7] = {9, 11, 0, 2, 4, 5, 7};

// Reads a music text one command at a time. Blanks between commands are skipped; letters may be either case.
struct MusicReader {
    std::string_view text;
    std::size_t at = 0;

    [[noreturn]] void fail(const std::string& what) const {
        throw SoundError("music \"" + std::string(text) + "\": " + what + " at character " +
                         std::to_string(at + 1));
    }
    void skipBlanks() {
        while (at < text.size() && text[at] == ' ') ++at;
    }
    bool done() {
        skipBlanks();
        return at >= text.size();
    }
    char next() { return static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++]))); }
    bool peek(char c) {
        skipBlanks();
        return at < text.size() && std::toupper(static_cast<unsigned char>(text[at])) == c;
    }
    bool hasNumber() {
        skipBlanks();
        return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
    }
    // A number that must be there and lie within lo..hi.
    int number(const char* what, int lo, int hi) {
        if (!hasNumber()) fail(std::string("missing ") + what);
        long value = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            value = std::min(value * 10 + (text[at++] - '0'), 1'000'000L);
        }
        if (value < lo || value > hi)
            fail(std::string(what) + " " + std::to_string(value) + " outside " + std::to_string(lo) + ".." +
                 std::to_string(hi));
        return static_cast<int>(value);
    }
};

// A note or rest of 1/n of a whole note, which lasts 240 / tempo seconds.
double lengthUs(const MusicState& state, int n) {
    return 240.0e6 / (static_cast<double>(state.tempo) * n);
}

}  // namespace

int noteFrequency(int octave, int semitone) {
    if (octave < 0 || octave > 6 || semitone < 0 || semitone > 11)
        throw SoundError("no note " + std::to_string(semitone) + " in octave " + std::to_string(octave));
    return static_cast<int>(std::lround(octaveSixHz[semitone] / std::ldexp(1.0, 6 - octave)));
}

std::vector<MusicNote> parseMusic(MusicState& state, std::string_view text) {
    std::vector<MusicNote> notes;
    MusicReader in{text};
    while (!in.done()) {
        const char c = in.next();
        if (c == 'M') {
            if (in.done()) in.fail("a mode letter missing after M");
            const char mode = in.next();
            if (mode == 'B' || mode == 'F') {
                state.background = mode == 'B';
            } else if (mode == 'L' || mode == 'N') {
                state.legato = mode == 'L';
            } else {
                --in.at;
                in.fail("an unknown mode");
            }
        } else if (c == 'T') {
            state.tempo = in.number("tempo", 32, 255);
        } else if (c == 'O') {
            state.octave = in.number("octave", 0, 6);
        } else if (c == 'L') {
            state.defaultLength = in.number("length", 1, 64);
        } else if (c == 'P') {
            notes.push_back({0, lengthUs(state, in.number("rest length", 1, 64)), state.legato});
        } else if (c >= 'A' && c <= 'G') {
            // A sharp or flat may step over the octave's edge (C- is the B below), never off the scale.
            int semitone = letterSemitone[c - 'A'];
            if (in.peek('-')) {
                ++in.at;
                --semitone;
            } else if (in.peek('#') || in.peek('+')) {
                ++in.at;
                ++semitone;
            }
            const int octave = state.octave + (semitone < 0 ? -1 : semitone > 11 ? 1 : 0);
            semitone = (semitone + 12) % 12;
            if (octave < 0 || octave > 6) in.fail("a note off the scale");
            const int n = in.hasNumber() ? in.number("note length", 1, 64) : state.defaultLength;
            notes.push_back(
                {static_cast<double>(noteFrequency(octave, semitone)), lengthUs(state, n), state.legato});
        } else {
            --in.at;
            in.fail(std::string("an unknown command '") + text[in.at] + "'");
        }
    }
    return notes;
}

double toneDurationUs(double ticks) {
    return std::round(ticks * 32.0) / 32.0 * pace::tickUs;
}

int settleQueue(Sound& sound, double nowUs) {
    while (sound.queueCount > 0 && sound.queueEnds[static_cast<std::size_t>(sound.queueHead)] <= nowUs) {
        sound.queueHead = (sound.queueHead + 1) % Sound::queueCapacity;
        --sound.queueCount;
    }
    return sound.queueCount;
}

double nextQueueEndUs(const Sound& sound) {
    return sound.queueCount > 0 ? sound.queueEnds[static_cast<std::size_t>(sound.queueHead)]
                                : sound.scheduleEndUs;
}

void enqueue(Sound& sound, double nowUs, SoundEntry::Kind kind, double durationUs, double frequencyHz) {
    if (settleQueue(sound, nowUs) >= Sound::queueCapacity)
        throw SoundError("the tone queue is full: wait until an entry has played before queueing another");
    const SoundEntry entry{kind, std::max(nowUs, sound.scheduleEndUs), durationUs, frequencyHz};
    sound.scheduleEndUs = entry.startUs + entry.durationUs;
    sound.queueEnds[static_cast<std::size_t>((sound.queueHead + sound.queueCount) % Sound::queueCapacity)] =
        sound.scheduleEndUs;
    ++sound.queueCount;
    for (SoundSink* sink : sound.sinks) sink->scheduled(entry);
}

void stopSound(Sound& sound, double nowUs) {
    sound.queueHead = 0;
    sound.queueCount = 0;
    sound.scheduleEndUs = nowUs;
    const SoundEntry stop{SoundEntry::Kind::Stop, nowUs, 0, 0};
    for (SoundSink* sink : sound.sinks) sink->scheduled(stop);
}

void cueSilently(Sound& sound, SoundCue cue, double nowUs) {
    for (SoundSink* sink : sound.sinks) sink->silentCue(cue, nowUs);
}

}  // namespace vorlane
