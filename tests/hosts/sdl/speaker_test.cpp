// SPDX-License-Identifier: GPL-3.0-or-later
// The speaker: the schedule's timing, the square wave's pitch and length, and the audio device (through SDL's
// disk driver, which writes the stream to a file as fast as it is made).
#include "hosts/sdl/speaker.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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

// Half-cycles of a sampled wave: the sign changes between non-silent samples.
struct Measured {
    int crossings = 0;
    int firstSound = -1, lastSound = -1;
};
Measured measure(const std::vector<Sint16>& samples) {
    Measured m;
    int lastSign = 0;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        const int v = samples[static_cast<std::size_t>(i)];
        if (v == 0) continue;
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
        bool softened;
    };
    for (const Case c :
         {Case{440, 500, false}, Case{880, 300, true}, Case{4186, 100, true}, Case{37, 1000, false}}) {
        SpeakerSynth synth;
        synth.softened = c.softened;
        synth.filter = LowPass::at(5000, 48000);
        synth.schedule.add(tone(10, c.lengthMs, c.hz));
        std::vector<Sint16> out(static_cast<std::size_t>(48 * (c.lengthMs + 40)));
        synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / 48000, 48000);
        const Measured m = measure(out);
        EXPECT_NEAR(m.crossings, 2 * c.hz * c.lengthMs / 1000, 2) << c.hz << " Hz";
        EXPECT_NEAR(m.firstSound, 480, 1) << "a tone at 10 ms starts at sample 480";
        if (!c.softened) {
            EXPECT_NEAR(m.lastSound - m.firstSound + 1, 48 * c.lengthMs, 2) << c.hz << " Hz";
        }
    }
}

TEST(SpeakerSynth, ThePhaseRunsOnAcrossAChangeOfPitch) {
    // Two tones back to back: the wave never restarts a cycle at the change, so no half-cycle around it is
    // shorter than the higher tone's own.
    SpeakerSynth synth;
    synth.softened = false;
    synth.schedule.add(tone(0, 10.1, 1000));
    synth.schedule.add(tone(10.1, 10, 1500));
    std::vector<Sint16> out(48 * 20);
    synth.render(out.data(), static_cast<int>(out.size()), 0, 1e6 / 48000, 48000);
    int run = 0, shortest = 1 << 20;
    for (std::size_t i = 1; i < out.size(); ++i) {
        ++run;
        if ((out[i] > 0) != (out[i - 1] > 0)) {
            shortest = std::min(shortest, run);
            run = 0;
        }
    }
    EXPECT_GE(shortest, 48000 / 1500 / 2 - 1);
}

TEST(SpeakerStream, AnHourOnADeviceClockTwoPercentFastOrSlowLosesNoTone) {
    // The device asks for buffers by its own clock; the game schedules each tone when its time comes. Every
    // tone must sound, at its pitch, no later than a fixed delay after its time.
    constexpr int rate = 8000, buffer = 512, tones = 3600;
    for (const double drift : {0.02, -0.02}) {
        SpeakerStream stream;
        stream.rate = rate;
        stream.lagUs = 2.0 * buffer * 1e6 / rate + 10'000;
        stream.synth.softened = false;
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
                if (v == 0) {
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
        ASSERT_TRUE(speaker.open(/*softened=*/false, error)) << error;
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
        ASSERT_TRUE(speaker.open(/*softened=*/true, error)) << error;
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
