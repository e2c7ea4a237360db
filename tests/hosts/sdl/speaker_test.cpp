// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker: the schedule's timing, the square wave's pitch and length, its purity (no folded harmonics)
// and the small speaker's response, the stream through stalls, and the audio device (through SDL's disk
// driver, which writes the stream to a file as fast as it is made).
#include "hosts/sdl/speaker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "support/spectrum.hpp"

namespace vorlane {
namespace {

SoundEntry tone(double startMs, double lengthMs, double hz) {
    return SoundEntry{SoundEntry::Kind::Tone, startMs * 1000, lengthMs * 1000, hz};
}
SoundEntry stopAt(double ms) {
    return SoundEntry{SoundEntry::Kind::Stop, ms * 1000, 0, 0};
}

TEST(ToneSchedule, TonesSoundWhenScheduledAndAStopCutsEverythingAfterIt) {
    ToneSchedule s;
    s.add(tone(0, 100, 440));
    s.add(SoundEntry{SoundEntry::Kind::Rest, 100'000, 50'000, 0});
    s.add(tone(150, 100, 880));
    s.add(tone(250, 100, 660));
    s.add(stopAt(200));
    struct Probe {
        double ms, hz;
    };
    for (const Probe p : {Probe{0, 440}, Probe{99.9, 440}, Probe{100, 0}, Probe{149, 0}, Probe{150, 880},
                          Probe{199.9, 880}, Probe{200, 0}, Probe{260, 0}})
        EXPECT_EQ(s.frequencyAt(p.ms * 1000), p.hz) << "at " << p.ms << " ms";
    EXPECT_EQ(s.pending(), 0u);
}

// A sample that sounds: beyond a quarter of the full level (0.2 of the range), so that the faint ripple a
// band-limited step spreads either side of it does not count.
constexpr int heardAbove = 1600;

// Half-cycles of a sampled wave: the sign changes between sounding samples.
struct Measured {
    int crossings = 0;
    int firstSound = -1, lastSound = -1;
};
Measured measure(const std::vector<Sint16>& samples) {
    Measured m;
    int lastSign = 0;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        const int v = samples[static_cast<std::size_t>(i)];
        if (std::abs(v) < heardAbove) continue;
        if (m.firstSound < 0) m.firstSound = i;
        m.lastSound = i;
        const int sign = v > 0 ? 1 : -1;
        if (lastSign != 0 && sign != lastSign) ++m.crossings;
        lastSign = sign;
    }
    return m;
}

TEST(SpeakerSynth, PlaysEachToneAtItsPitchForItsLength) {
    struct Case {
        double hz, lengthMs;
        SpeakerKind kind;
    };
    for (const Case c : {Case{440, 500, SpeakerKind::Raw}, Case{880, 300, SpeakerKind::Small},
                         Case{4186, 100, SpeakerKind::Small}, Case{37, 1000, SpeakerKind::Raw}}) {
        SpeakerSynth synth;
        synth.configure(c.kind, 48000);
        synth.schedule.add(tone(10, c.lengthMs, c.hz));
        std::vector<Sint16> out(static_cast<std::size_t>(48 * (c.lengthMs + 40)));
        synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / 48000, 48000);
        const Measured m = measure(out);
        EXPECT_NEAR(m.crossings, 2 * c.hz * c.lengthMs / 1000, 2) << c.hz << " Hz";
        EXPECT_NEAR(m.firstSound, 480, c.kind == SpeakerKind::Raw ? 1 : 3)
            << "a tone at 10 ms starts at sample 480";
        if (c.kind == SpeakerKind::Raw) {
            EXPECT_NEAR(m.lastSound - m.firstSound + 1, 48 * c.lengthMs, 2) << c.hz << " Hz";
        }
    }
}

TEST(SpeakerSynth, ThePhaseRunsOnAcrossAChangeOfPitch) {
    // Two tones back to back: the wave never restarts a cycle at the change, so no half-cycle around it is
    // shorter than the higher tone's own.
    SpeakerSynth synth;
    synth.schedule.add(tone(0, 10.1, 1000));
    synth.schedule.add(tone(10.1, 10, 1500));
    std::vector<Sint16> out(48 * 20);
    synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / 48000, 48000);
    // Half-cycles from one change of sign of the sounding samples to the next.
    int lastFlip = -1, lastSign = 0, shortest = 1 << 20, flips = 0;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const int v = out[static_cast<std::size_t>(i)];
        if (std::abs(v) < heardAbove) continue;
        const int sign = v > 0 ? 1 : -1;
        if (lastSign != 0 && sign != lastSign) {
            if (lastFlip >= 0) shortest = std::min(shortest, i - lastFlip);
            lastFlip = i;
            ++flips;
        }
        lastSign = sign;
    }
    EXPECT_GT(flips, 40);
    EXPECT_GE(shortest, 48000 / 1500 / 2 - 1);
}

// The samples of one steady tone, well after its start, through `kind` at `rate`.
std::vector<double> steadyTone(double hz, SpeakerKind kind, int rate, std::size_t n) {
    SpeakerSynth synth;
    synth.configure(kind, rate);
    synth.schedule.add(tone(0, 2000, hz));
    const std::size_t settle = static_cast<std::size_t>(rate) / 5;
    std::vector<Sint16> out(settle + n);
    synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / rate, rate);
    return {out.begin() + static_cast<std::ptrdiff_t>(settle), out.end()};
}

// The power spectrum of n (a power of two) samples under a four-term Blackman-Harris window.
std::vector<double> powerSpectrum(const std::vector<double>& x) {
    return test::powerSpectrum(x.data(), x.size());
}

TEST(SpeakerSynth, NoHarmonicFoldsBackAsAnotherPitch) {
    // Every note of the scale, both models, at the two usual rates: what lies off the note's own harmonics
    // (a harmonic above half the rate folded back, or any other fault) is at least 70 dB below the
    // fundamental.
    constexpr std::size_t n = 16384;
    for (const int rate : {48000, 44100})
        for (const SpeakerKind kind : {SpeakerKind::Raw, SpeakerKind::Small})
            for (int octave = 0; octave <= 6; ++octave)
                for (int semitone = 0; semitone < 12; ++semitone) {
                    const double hz = noteFrequency(octave, semitone);
                    const std::vector<double> p = powerSpectrum(steadyTone(hz, kind, rate, n));
                    const double binHz = static_cast<double>(rate) / n;
                    double fundamental = 0, off = 0;
                    for (std::size_t i = 0; i < p.size(); ++i) {
                        const double f = static_cast<double>(i) * binHz;
                        const double k = std::round(f / hz);
                        const bool harmonic = k >= 1 && std::abs(f - k * hz) <= 5 * binHz;
                        if (harmonic && k == 1) fundamental += p[i];
                        if (!harmonic) off += p[i];
                    }
                    const double db = 10 * std::log10(off / fundamental);
                    EXPECT_LT(db, -70)
                        << hz << " Hz at " << rate << (kind == SpeakerKind::Raw ? " raw" : " small");
                }
}

TEST(SpeakerSynth, TheSmallSpeakerAnswersAsItsFiltersShouldAndHoldsNoDc) {
    // The fundamental of a square wave at each frequency, against the bare wave's 4/pi: the bare wave's is
    // flat to 20 kHz, the small speaker's within a decibel of the reference (a third-order Butterworth
    // high-pass at 120 Hz and a second-order low-pass at 4.8 kHz, both by the bilinear transform).
    constexpr int rate = 48000;
    constexpr std::size_t n = 48000;  // a second: a whole number of cycles of each frequency below
    const double pi = 3.14159265358979323846;
    for (const SpeakerKind kind : {SpeakerKind::Raw, SpeakerKind::Small})
        for (const double hz : {40.0, 80.0, 120.0, 1000.0, 4800.0, 10000.0, 20000.0}) {
            const std::vector<double> x = steadyTone(hz, kind, rate, n);
            std::complex<double> sum = 0;
            for (std::size_t i = 0; i < n; ++i)
                sum += x[i] * std::polar(1.0, -2 * pi * hz * static_cast<double>(i) / rate);
            const double amplitude = 2 * std::abs(sum) / n / 32767;
            const double measuredDb = 20 * std::log10(amplitude / (0.2 * 4 / pi));
            const double w = std::tan(pi * hz / rate);
            const double high = std::tan(pi * 120 / rate) / w, low = w / std::tan(pi * 4800 / rate);
            const double referenceDb =
                -10 * std::log10(1 + std::pow(high, 6)) - 10 * std::log10(1 + std::pow(low, 4));
            if (kind == SpeakerKind::Raw)
                EXPECT_NEAR(measuredDb, 0, 0.1) << hz << " Hz, bare";
            else
                EXPECT_NEAR(measuredDb, referenceDb, 1) << hz << " Hz, small";
        }
    // A footstep: one short one-sided pulse. The bare wave's is all on one side; the small speaker's comes
    // back to rest, its area about nothing.
    for (const SpeakerKind kind : {SpeakerKind::Raw, SpeakerKind::Small}) {
        SpeakerSynth synth;
        synth.configure(kind, rate);
        synth.schedule.add(tone(1, 2, 100));
        std::vector<Sint16> out(rate / 2);
        synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / rate, rate);
        double area = 0;
        for (const Sint16 v : out) area += v;
        const double pulse = 0.2 * 32767 * 0.002 * rate;  // the bare pulse's area
        EXPECT_NEAR(area / pulse, kind == SpeakerKind::Raw ? 1 : 0, 0.01) << "the small speaker passes no DC";
    }
}

TEST(SpeakerSynth, ANoteAfterSilenceStartsTheSameWayWhateverCameBefore) {
    // The same note, at the same time, after different things or nothing at all: the samples of the note
    // match (the wave begins on a rising edge at the note's start, not where an old phase left off).
    constexpr int rate = 48000;
    for (const SpeakerKind kind : {SpeakerKind::Raw, SpeakerKind::Small}) {
        std::vector<std::vector<Sint16>> notes;
        for (const double before : {0.0, 523.0, 1234.5, 97.0}) {
            SpeakerSynth synth;
            synth.configure(kind, rate);
            if (before > 0) synth.schedule.add(tone(3, 101.7, before));
            synth.schedule.add(tone(400.01, 50, 440));
            std::vector<Sint16> out(rate / 2);
            synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / rate, rate);
            notes.emplace_back(out.begin() + rate * 4 / 10 - 100, out.begin() + rate * 46 / 100);
        }
        for (std::size_t i = 1; i < notes.size(); ++i)
            for (std::size_t k = 0; k < notes[0].size(); ++k)
                ASSERT_NEAR(notes[i][k], notes[0][k], 1) << "history " << i << ", sample " << k;
    }
}

// The tones heard in a stream: runs of sounding samples with no quiet longer than `gap` inside them.
struct Heard {
    long long first = 0, length = 0;
    double hz = 0;
};
std::vector<Heard> tonesIn(const std::vector<Sint16>& s, int rate, int gap = 20) {
    std::vector<Heard> heard;
    long long last = -1'000'000;
    int crossings = 0, lastSign = 0;
    const auto close = [&] {
        if (heard.empty()) return;
        Heard& h = heard.back();
        h.length = last - h.first + 1;
        h.hz = crossings / 2.0 * rate / static_cast<double>(h.length);
    };
    for (long long i = 0; i < static_cast<long long>(s.size()); ++i) {
        const int v = s[static_cast<std::size_t>(i)];
        if (std::abs(v) < heardAbove) continue;
        if (i - last > gap) {
            close();
            heard.push_back({i, 0, 0});
            crossings = lastSign = 0;
        }
        last = i;
        const int sign = v > 0 ? 1 : -1;
        if (lastSign != 0 && sign != lastSign) ++crossings;
        lastSign = sign;
    }
    close();
    return heard;
}

TEST(SpeakerStream, AfterAStallEveryToneStillDueSoundsWholeAndNoneEarly) {
    // A tune of 100 ms tones, one every 150 ms, each scheduled by the game when its time comes. The device
    // stands still for a while: alone (the game goes on, so the tones begun meanwhile are past and dropped
    // whole), or with the whole program (the game stands still too, and resynchronises its clock when it
    // wakes, after the device has asked for its first buffer on the old clock: nothing is past, nothing is
    // lost, the tune goes on from where it stood).
    constexpr int rate = 8000, buffer = 256, tones = 40;
    constexpr double toneMs = 100, everyMs = 150, firstMs = 200, stallAtMs = 1234, tolMs = 8;
    struct Case {
        double stallMs;
        bool wholeProgram;
    };
    for (const Case c : {Case{400, false}, Case{2000, false}, Case{400, true}, Case{2000, true}}) {
        SCOPED_TRACE(std::to_string(c.stallMs) + " ms, " +
                     (c.wholeProgram ? "whole program" : "device alone"));
        SpeakerStream stream;
        stream.rate = rate;
        stream.lagUs = 2.0 * buffer * 1e6 / rate + 10'000;
        const double lagMs = stream.lagUs / 1000;
        WallClock clock;
        clock.anchor(0, 0);
        const auto startOf = [&](int i) { return firstMs + everyMs * i; };
        const auto pitchOf = [](int i) { return 400.0 + 40 * (i % 7); };
        double gameMs = 0;  // what the game has reached
        int scheduled = 0;
        const auto gameRuns = [&](double wallMs) {
            const auto wallUs = static_cast<std::int64_t>(wallMs * 1000);
            clock.resyncIfBehind(static_cast<std::int64_t>(gameMs * 1000), wallUs);
            gameMs = std::max(gameMs, clock.gameAt(wallUs) / 1000);
            for (; scheduled < tones && startOf(scheduled) <= gameMs; ++scheduled)
                stream.synth.schedule.add(tone(startOf(scheduled), toneMs, pitchOf(scheduled)));
            stream.reachedUs = gameMs * 1000;
        };
        std::vector<Sint16> out;
        std::vector<double> wallOfBuffer;  // when each buffer's first sample plays
        const double bufferMs = 1000.0 * buffer / rate;
        double resumedMs = 0;
        std::vector<Sint16> block(buffer);
        for (double wallMs = 0, nextAsk = 0; wallMs < 9000; wallMs += 1) {
            const bool stalled = wallMs >= stallAtMs && wallMs < stallAtMs + c.stallMs;
            if (stalled && c.wholeProgram) continue;
            if (!stalled && wallMs >= nextAsk) {
                if (nextAsk < stallAtMs + c.stallMs && wallMs >= stallAtMs + c.stallMs) resumedMs = wallMs;
                stream.fill(block.data(), buffer, clock, static_cast<std::int64_t>(wallMs * 1000));
                out.insert(out.end(), block.begin(), block.end());
                wallOfBuffer.push_back(wallMs);
                nextAsk = wallMs + bufferMs;
            }
            gameRuns(wallMs);
        }
        ASSERT_GT(resumedMs, 0);
        const auto wallOf = [&](long long sample) {
            return wallOfBuffer[static_cast<std::size_t>(sample / buffer)] +
                   1000.0 * (sample % buffer) / rate;
        };
        const std::vector<Heard> heard = tonesIn(out, rate);
        if (c.wholeProgram) {
            // Every tone, whole and in order; the onsets as far apart as scheduled, but for the one gap where
            // the program stood still, which is the stall longer (and never shorter). (Resuming, the stream
            // may stand up to a buffer off the resynchronised clock, and is steered back by reading a tone a
            // few percent slower.)
            ASSERT_EQ(heard.size(), static_cast<std::size_t>(tones));
            int stalls = 0;
            for (std::size_t i = 0; i < heard.size(); ++i) {
                EXPECT_NEAR(heard[i].length * 1000.0 / rate, toneMs, 5) << "tone " << i;
                EXPECT_NEAR(heard[i].hz, pitchOf(static_cast<int>(i)), pitchOf(static_cast<int>(i)) * 0.02)
                    << i;
                if (i == 0) continue;
                const double apart = wallOf(heard[i].first) - wallOf(heard[i - 1].first);
                if (std::abs(apart - everyMs) > tolMs) {
                    ++stalls;
                    EXPECT_NEAR(apart, everyMs + c.stallMs, 40) << "tone " << i;
                }
            }
            EXPECT_EQ(stalls, 1);
        } else {
            // Each tone heard at its own time (a lag after it), whole, but for the one the stall cut; the
            // tones begun while the device stood still are not heard at all, every later one is.
            std::vector<bool> heardTone(tones, false);
            for (const Heard& h : heard) {
                const double at = wallOf(h.first) - lagMs;
                const int i = static_cast<int>(std::lround((at - firstMs) / everyMs));
                ASSERT_TRUE(i >= 0 && i < tones && std::abs(at - startOf(i)) < tolMs)
                    << "a tone heard out of its time, at " << at << " ms";
                heardTone[static_cast<std::size_t>(i)] = true;
                EXPECT_NEAR(h.hz, pitchOf(i), pitchOf(i) * 0.02) << i;
                if (startOf(i) + lagMs < stallAtMs && startOf(i) + toneMs + lagMs > stallAtMs) continue;
                EXPECT_NEAR(h.length * 1000.0 / rate, toneMs, 2) << "tone " << i << " is not whole";
            }
            for (int i = 0; i < tones; ++i) {
                const double due = startOf(i) + lagMs;
                if (due < stallAtMs - tolMs || due > resumedMs + tolMs) {
                    EXPECT_TRUE(heardTone[static_cast<std::size_t>(i)]) << "tone " << i << " was lost";
                } else if (due > stallAtMs + tolMs && due < resumedMs - tolMs) {
                    EXPECT_FALSE(heardTone[static_cast<std::size_t>(i)])
                        << "tone " << i << " begun in the stall";
                }
            }
        }
    }
}

TEST(SpeakerStream, AnHourOnADeviceClockTwoPercentFastOrSlowLosesNoTone) {
    // The device asks for buffers by its own clock; the game schedules each tone when its time comes. Every
    // tone must sound, at its pitch, no later than a fixed delay after its time.
    constexpr int rate = 8000, buffer = 512, tones = 3600;
    for (const double drift : {0.02, -0.02}) {
        SpeakerStream stream;
        stream.rate = rate;
        stream.lagUs = 2.0 * buffer * 1e6 / rate + 10'000;
        WallClock clock;
        clock.anchor(0, 0);
        auto startOf = [](int i) { return i * 1e6 + 250'000; };
        auto pitchOf = [](int i) { return 440.0 + 110 * (i % 4); };
        std::vector<Sint16> out(buffer);
        int scheduled = 0, heard = 0, quiet = 1000, crossings = 0, length = 0, lastSign = 0;
        double worstLate = 0, worstEarly = 1e18, worstPitch = 0;
        auto toneEnded = [&] {
            if (heard == 0) return;
            const double measured = crossings / 2.0 * rate / length;
            worstPitch = std::max(worstPitch, std::abs(measured / pitchOf(heard - 1) - 1));
        };
        for (long long sample = 0; heard < tones || quiet < 20; sample += buffer) {
            // The device's clock runs fast: its samples go by quicker on the wall clock.
            const auto wallAt = [&](long long k) {
                return static_cast<double>(k) / rate / (1 + drift) * 1e6;
            };
            const auto wall = static_cast<std::int64_t>(wallAt(sample));
            for (; scheduled < tones && startOf(scheduled) <= static_cast<double>(wall); ++scheduled)
                stream.synth.schedule.add(tone(startOf(scheduled) / 1000, 200, pitchOf(scheduled)));
            stream.fill(out.data(), buffer, clock, wall);
            for (int k = 0; k < buffer; ++k) {
                const int v = out[static_cast<std::size_t>(k)];
                if (std::abs(v) < heardAbove) {
                    if (++quiet == 20 && length > 0) toneEnded();
                    continue;
                }
                if (quiet >= 20) {  // a tone begins
                    ASSERT_LT(heard, tones) << "a tone sounded that was never played";
                    const double late = wallAt(sample + k) - startOf(heard);
                    worstLate = std::max(worstLate, late);
                    worstEarly = std::min(worstEarly, late);
                    ++heard;
                    crossings = length = lastSign = 0;
                }
                if (quiet < 20) length += quiet;  // a moment's quiet within a tone is still the tone
                quiet = 0;
                ++length;
                const int sign = v > 0 ? 1 : -1;
                if (lastSign != 0 && sign != lastSign) ++crossings;
                lastSign = sign;
            }
            ASSERT_LT(sample, static_cast<long long>(tones + 10) * rate * 11 / 10)
                << "tones went missing: " << heard;
        }
        EXPECT_EQ(heard, tones) << drift;
        EXPECT_LE(worstLate, stream.lagUs + 20'000) << drift;
        EXPECT_GE(worstEarly, stream.lagUs - 20'000) << drift;
        EXPECT_LT(worstPitch, 0.02) << drift << ": a tone off its pitch in samples";
    }
}

TEST(SpeakerDevice, TheDiskDriverReceivesTheToneAtItsPitchAndLength) {
    const auto file =
        std::filesystem::temp_directory_path() / ("vorlane-speaker-" + std::to_string(getpid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "20", 1);  // a little faster than the 21 ms a buffer lasts
    int rate = 0;
    {
        SpeakerDevice speaker;
        WallClock clock;
        clock.anchor(0, wallNowUs());
        speaker.follow(clock, false);
        // The tone lies ahead of the stream, which starts a little behind the game's clock.
        speaker.scheduled(tone(5, 250, 880));
        std::string error;
        ASSERT_TRUE(speaker.open(SpeakerKind::Raw, error)) << error;
        rate = speaker.sampleRate();
        // The disk driver writes a buffer every 20 ms: the tone is over well within half a second.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            std::error_code ec;
            if (std::filesystem::file_size(file, ec) > static_cast<std::uintmax_t>(rate) * 2 * 6 / 10) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<Sint16> samples;
    Sint16 v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) samples.push_back(v);
    std::filesystem::remove(file);
    ASSERT_GT(samples.size(), static_cast<std::size_t>(rate) / 2)
        << "the device wrote less than half a second";
    const Measured m = measure(samples);
    ASSERT_GE(m.firstSound, 0) << "nothing was heard";
    // The driver's clock runs a little fast: the stream is steered to keep step, which may lengthen the tone
    // by a few percent in samples, never change its pitch.
    const int length = m.lastSound - m.firstSound + 1;
    EXPECT_NEAR(m.crossings / 2.0 * rate / length, 880, 880 * 0.01) << "the tone's pitch";
    EXPECT_NEAR(length, rate / 4, rate / 4 * 0.06) << "the tone lasts a quarter second";
}

// The game queues tones and the window moves the clock while the audio thread fills buffers beside them, as
// in play. (Under ThreadSanitizer, CI's tsan preset, this is where a missing lock shows.)
TEST(SpeakerDevice, TheGameSchedulesAndPausesWhileTheStreamPlays) {
    const auto file =
        std::filesystem::temp_directory_path() / ("vorlane-speaker-busy-" + std::to_string(getpid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        SpeakerDevice speaker;
        WallClock clock;
        clock.anchor(0, wallNowUs());
        std::string error;
        ASSERT_TRUE(speaker.open(SpeakerKind::Small, error)) << error;
        for (int i = 0; i < 2000; ++i) {
            speaker.scheduled(tone(i * 2, 1, 200 + i));
            speaker.follow(clock, /*paused=*/i % 200 == 100);
            if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(file, ec), 0u) << "the stream played nothing";
    std::filesystem::remove(file, ec);
}

}  // namespace
}  // namespace vorlane
