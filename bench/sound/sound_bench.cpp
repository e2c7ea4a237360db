// SPDX-License-Identifier: GPL-3.0-or-later
// Measures the sound the window's device stream carries against the game's own sound dump: every tone's
// pitch, onset and length, what lies off each note's harmonics (folded harmonics and other faults), the
// response at chosen frequencies, DC and gaps. bench/sound/sound.sh records the streams; this reads them.
//
//   vorlane_sound_bench stream STREAM.raw DUMP.txt [RATE]   a 16-bit mono stream against a --dump-sound file
//   vorlane_sound_bench probe small|raw                       tones at 40 Hz, 80 Hz, 10 kHz and 20 kHz played
//                                                             through the speaker device on SDL's disk driver
// SOUND_BENCH_TONES=1 lists every tone of a stream as it was measured.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/speaker.hpp"
#include "support/spectrum.hpp"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double level = 0.2 * 32767;  // the bare wave's height at full volume

struct Tone {
    double startMs, endMs, hz;
};

// The tones the dump schedules, as the speaker plays them: a stop cuts the one sounding and drops those
// after.
std::vector<Tone> scheduleOf(const std::string& path) {
    std::ifstream in(path);
    std::vector<Tone> tones;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        double ms = 0;
        std::string kind;
        if (!(words >> ms >> kind)) continue;
        if (kind == "tone") {
            double hz = 0, dur = 0;
            if (words >> hz >> dur && dur > 0) tones.push_back({ms, ms + dur, hz});
        } else if (kind == "stop") {
            while (!tones.empty() && tones.back().startMs >= ms) tones.pop_back();
            if (!tones.empty() && tones.back().endMs > ms) tones.back().endMs = ms;
        }
    }
    std::stable_sort(tones.begin(), tones.end(),
                     [](const Tone& a, const Tone& b) { return a.startMs < b.startMs; });
    return tones;
}

std::vector<double> readStream(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<double> s;
    std::int16_t v = 0;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v)) s.push_back(v);
    return s;
}

// The four-term Blackman-Harris window and the power spectrum the speaker's tests use too.
double window(std::size_t i, std::size_t n) {
    return vorlane::test::blackmanHarris(i, n);
}
using vorlane::test::powerSpectrum;

// The amplitude of the sine at `hz` in n samples, under the window.
double amplitudeAt(const double* x, std::size_t n, double hz, double rate) {
    std::complex<double> sum = 0;
    double weights = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double w = window(i, n);
        sum += x[i] * w * std::polar(1.0, -2 * pi * hz * static_cast<double>(i) / rate);
        weights += w;
    }
    return 2 * std::abs(sum) / weights;
}

// The small speaker's reference: a third-order Butterworth high-pass at 120 Hz and a second-order low-pass at
// 4.8 kHz by the bilinear transform.
double referenceDb(double hz, double rate) {
    const double w = std::tan(pi * hz / rate);
    const double high = std::tan(pi * 120 / rate) / w, low = w / std::tan(pi * 4800 / rate);
    return -10 * std::log10(1 + std::pow(high, 6)) - 10 * std::log10(1 + std::pow(low, 4));
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Measured {
    bool found = false;
    double onset = 0, end = 0;  // samples
    double hz = 0;
    double peak = 0;
    bool gap = false;
    bool timed = false;  // its onset stands out of silence
};

int stream(const std::string& streamPath, const std::string& dumpPath, double rate) {
    const std::vector<double> s = readStream(streamPath);
    const std::vector<Tone> tones = scheduleOf(dumpPath);
    if (s.empty() || tones.empty()) {
        std::fprintf(stderr, "sound_bench: %s\n", s.empty() ? "the stream is empty" : "the dump has no tone");
        return 1;
    }
    const auto afterSilence = [&](std::size_t i) {
        return i == 0 || tones[i - 1].endMs < tones[i].startMs - 5;
    };
    const auto loud = [&](long long i) {
        return i >= 0 && i < static_cast<long long>(s.size()) &&
               std::abs(s[static_cast<std::size_t>(i)]) >= 0.2 * level;
    };
    // Where game time 0 falls in the stream: the offset at which most tones' starts find sound just after.
    double best = 0;
    int bestHits = -1;
    for (double off = 0; off <= 250; off += 1) {  // the device opens just before game time starts
        // A tone after silence: quiet just before its start, sound just after.
        int hits = 0;
        for (std::size_t i = 0; i < tones.size(); ++i) {
            if (!afterSilence(i)) continue;
            const auto at = static_cast<long long>((tones[i].startMs + off) * rate / 1000);
            const auto ms = static_cast<long long>(rate / 1000);
            if (!loud(at - 2 * ms) && !loud(at - ms) && (loud(at + ms) || loud(at + 2 * ms))) ++hits;
        }
        if (hits > bestHits) {
            bestHits = hits;
            best = off;
        }
    }
    // Where each tone falls in the stream: first by the offset alone, then by a straight line through the
    // onsets (the stream's fixed lag, and the drift of the device's clock, which the stream is steered to).
    // The first pass follows the offset from one tone standing out of silence to the next, so that a drift
    // of the device's clock over a long run does not lose the tones.
    double slope = 1, icpt = best, track = best;
    bool tracking = true;
    const auto sampleOf = [&](double ms) {
        return (tracking ? ms + track : slope * ms + icpt) * rate / 1000;
    };
    std::vector<Measured> m(tones.size());
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < tones.size(); ++i) {
            const Tone& t = tones[i];
            const double a = sampleOf(t.startMs), b = sampleOf(t.endMs);
            const auto from = static_cast<long long>(a - rate * 0.01),
                       to = static_cast<long long>(b + rate * 0.01);
            const double nextStart = i + 1 < tones.size() ? sampleOf(tones[i + 1].startMs) : 1e18;
            double peak = 0;
            for (long long k = std::max(0LL, from);
                 k < std::min<long long>(to, static_cast<long long>(s.size())); ++k)
                peak = std::max(peak, std::abs(s[static_cast<std::size_t>(k)]));
            Measured& r = m[i] = Measured{};
            r.peak = peak;
            if (peak < 0.05 * level) continue;
            const double th = 0.25 * peak;
            long long first = -1, last = -1;
            for (long long k = std::max(0LL, from);
                 k < std::min<long long>(
                         {to, static_cast<long long>(nextStart) - 24, static_cast<long long>(s.size())});
                 ++k)
                if (std::abs(s[static_cast<std::size_t>(k)]) >= th) {
                    if (first < 0) first = k;
                    last = k;
                }
            if (first < 0) continue;
            r.found = true;
            r.timed = afterSilence(i) && first > 0 && std::abs(s[static_cast<std::size_t>(first - 1)]) < th;
            // The crossing of the threshold, to a fraction of a sample.
            const auto cross = [&](long long k, long long dir) {
                const double u = std::abs(s[static_cast<std::size_t>(k - dir)]),
                             v = std::abs(s[static_cast<std::size_t>(k)]);
                // (still loud at the window's edge: no crossing to place)
                return v > u ? static_cast<double>(k) - static_cast<double>(dir) * (v - th) / (v - u)
                             : static_cast<double>(k);
            };
            r.onset = first > 0 ? cross(first, 1) : static_cast<double>(first);
            r.end = last + 1 < static_cast<long long>(s.size()) ? cross(last, -1) : static_cast<double>(last);
            if (tracking && r.timed) track = r.onset * 1000 / rate - t.startMs;
            // Gaps: a millisecond or more of near-silence inside the tone, from where it is heard to begin to
            // where it is heard to end.
            int quiet = 0;
            for (auto k = std::max(0LL, static_cast<long long>(std::max(a, r.onset) + rate * 0.001));
                 k < static_cast<long long>(std::min(b, r.end) - rate * 0.001) &&
                 k < static_cast<long long>(s.size());
                 ++k) {
                quiet = std::abs(s[static_cast<std::size_t>(k)]) < 0.1 * peak ? quiet + 1 : 0;
                if (quiet >= rate / 1000 * std::max(1.0, 250 / t.hz)) r.gap = true;
            }
            // Pitch: the zero crossings over the middle of the tone, each placed to a fraction of a sample.
            std::vector<double> zeros;
            const auto z0 = static_cast<long long>(a + (b - a) * 0.25),
                       z1 = static_cast<long long>(a + (b - a) * 0.75);
            for (long long k = std::max(1LL, z0); k < z1 && k < static_cast<long long>(s.size()); ++k) {
                const double u = s[static_cast<std::size_t>(k - 1)], v = s[static_cast<std::size_t>(k)];
                if ((u < 0 && v >= 0) || (u >= 0 && v < 0))
                    zeros.push_back(static_cast<double>(k - 1) + u / (u - v));
            }
            if (zeros.size() >= 6 && (t.endMs - t.startMs) * t.hz >= 3000 && t.endMs - t.startMs >= 40)
                r.hz = (zeros.size() - 1) / 2.0 / (zeros.back() - zeros.front()) * rate;
        }
        // Onsets and lengths against a straight line through the onsets: the stream's fixed lag and any drift
        // of the device's clock are not errors.
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        int n = 0;
        for (std::size_t i = 0; i < tones.size(); ++i)
            if (m[i].found && m[i].timed) {
                const double x = tones[i].startMs, y = m[i].onset * 1000 / rate;
                sx += x, sy += y, sxx += x * x, sxy += x * y, ++n;
            }
        slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 1;
        icpt = n > 0 ? (sy - slope * sx) / n : 0;
        tracking = false;
    }
    double worstCents = 0, worstOnset = 0, worstLength = 0;
    int pitched = 0, timed = 0, missing = 0, gaps = 0, heard = 0;
    std::vector<double> alias, pulses, pulseArea;
    struct Point {
        double hz, db;
    };
    std::vector<Point> response;
    for (std::size_t i = 0; i < tones.size(); ++i) {
        const Tone& t = tones[i];
        const Measured& r = m[i];
        if (sampleOf(t.endMs) + rate * 0.01 >= static_cast<double>(s.size())) break;  // the run ended first
        if (sampleOf(t.startMs) - rate * 0.01 < 0) continue;  // before the stream began
        if (std::getenv("SOUND_BENCH_TONES"))
            std::printf(
                "    %9.3f ms %8.3f Hz %7.3f ms: %s onset %.2f ms length %.2f ms pitch %.3f Hz peak %.0f%s\n",
                t.startMs, t.hz, t.endMs - t.startMs, r.found ? (r.timed ? "timed" : "found") : "MISSING",
                r.onset * 1000 / rate - (slope * t.startMs + icpt), (r.end - r.onset) * 1000 / rate, r.hz,
                r.peak, r.gap ? " (a gap)" : "");
        ++heard;
        if (!r.found) {
            ++missing;
            continue;
        }
        if (r.gap) ++gaps;
        if (r.timed)
            worstOnset = std::max(worstOnset, std::abs(r.onset * 1000 / rate - (slope * t.startMs + icpt)));
        const bool alone = i + 1 >= tones.size() || tones[i + 1].startMs > t.endMs + 5;
        if (r.timed && alone) {
            worstLength = std::max(worstLength,
                                   std::abs((r.end - r.onset) * 1000 / rate - (t.endMs - t.startMs) * slope));
            ++timed;
        }
        if (r.hz > 0) {
            worstCents = std::max(worstCents, std::abs(1200 * std::log2(r.hz / t.hz)));
            ++pitched;
        }
        if ((t.endMs - t.startMs) * t.hz / 1000 < 1) {
            // A pulse shorter than a cycle (a footstep): its area (its DC) against a one-sided pulse's at
            // full height, and its energy, over the pulse and the 20 ms after it.
            const auto a = static_cast<long long>(r.onset - rate * 0.001);
            const auto b = static_cast<long long>(r.onset + (t.endMs - t.startMs + 20) * rate / 1000);
            double area = 0, energy = 0;
            for (long long k = std::max(0LL, a); k < std::min<long long>(b, static_cast<long long>(s.size()));
                 ++k) {
                area += s[static_cast<std::size_t>(k)];
                energy += s[static_cast<std::size_t>(k)] * s[static_cast<std::size_t>(k)];
            }
            pulseArea.push_back(area / (level * (t.endMs - t.startMs) * rate / 1000));
            pulses.push_back(energy);
        }
        // The steady middle of the tone: its spectrum.
        const double a = sampleOf(t.startMs) + rate * 0.015, b = sampleOf(t.endMs) - rate * 0.015;
        std::size_t len = 1;
        while (len * 2 <= std::min<double>(b - a, 16384)) len *= 2;
        const double binHz = rate / static_cast<double>(len);
        if (len < 2048 || t.hz < 15 * binHz || a < 0 || b >= static_cast<double>(s.size())) continue;
        const double* x = &s[static_cast<std::size_t>((a + b) / 2 - static_cast<double>(len) / 2)];
        const std::vector<double> p = powerSpectrum(x, len);
        double fundamental = 0, off = 0;
        for (std::size_t k = 0; k < p.size(); ++k) {
            const double f = static_cast<double>(k) * binHz;
            const double h = std::round(f / t.hz);
            const bool harmonic = h >= 1 && std::abs(f - h * t.hz) <= 5 * binHz;
            if (harmonic && h == 1) fundamental += p[k];
            if (!harmonic) off += p[k];
        }
        alias.push_back(10 * std::log10(off / fundamental));
        for (int k = 1; k * t.hz < rate / 2 - 2 * binHz; k += 2)
            response.push_back(
                {k * t.hz, 20 * std::log10(amplitudeAt(x, len, k * t.hz, rate) / (4 * level / (pi * k)))});
    }
    // DC: the stream's mean over 50 ms (what lies below 20 Hz), at its farthest from 0, against the wave's
    // height; and the mean of the whole stream.
    double drift = 0, total = 0;
    const auto span = static_cast<std::size_t>(rate / 20);
    double run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        run += s[i];
        total += s[i];
        if (i >= span) run -= s[i - span];
        if (i + 1 >= span) drift = std::max(drift, std::abs(run / static_cast<double>(span)) / level);
    }
    std::printf(
        "  tones %d: %d missing, %d with a gap; game time 0 at %.1f ms of the stream, its clock %+.3f %%\n",
        heard, missing, gaps, icpt, (slope - 1) * 100);
    std::printf("  pitch   worst %.4f cents over %d tones\n", worstCents, pitched);
    std::printf("  onset   worst %.2f ms; length worst %.2f ms over %d tones\n", worstOnset, worstLength,
                timed);
    if (!alias.empty())
        std::printf(
            "  off-harmonic energy  worst %.1f dB, median %.1f dB below the fundamental (%zu tones)\n",
            -*std::max_element(alias.begin(), alias.end()), -median(alias), alias.size());
    if (!pulses.empty()) {
        const auto [lo, hi] = std::minmax_element(pulses.begin(), pulses.end());
        const auto [least, most] = std::minmax_element(pulseArea.begin(), pulseArea.end());
        std::printf(
            "  pulses shorter than a cycle: %zu, their energy %.1f dB apart at most, their DC %.2f to %.2f "
            "of a one-sided pulse's\n",
            pulses.size(), 10 * std::log10(*hi / std::max(*lo, 1.0)), *least, *most);
    }
    for (const double f : {40.0, 80.0, 10000.0, 20000.0}) {
        std::vector<double> near;
        for (const Point& p : response)
            if (std::abs(p.hz / f - 1) < 0.08) near.push_back(p.db);
        if (near.empty())
            std::printf("  response at %5.0f Hz: no harmonic played near it (reference %.1f dB)\n", f,
                        referenceDb(f, rate));
        else
            std::printf("  response at %5.0f Hz: %.1f dB (%zu harmonics near it; reference %.1f dB)\n", f,
                        median(near), near.size(), referenceDb(f, rate));
    }
    std::printf("  DC      below 20 Hz at most %.3f of the wave's height; the whole stream's mean %.4f\n",
                drift, total / static_cast<double>(s.size()) / level);
    return 0;
}

// Tones at each frequency through the speaker device on the disk driver, the stream read back.
int probe(const std::string& model) {
    using namespace vorlane;
    const auto file =
        std::filesystem::temp_directory_path() / ("vorlane-sound-probe-" + std::to_string(getpid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    unsetenv(
        "SDL_DISKAUDIODELAY");  // a buffer's own length: the driver takes the stream at the pace it plays
    const double freqs[] = {40, 80, 10000, 20000};
    int rate = 0;
    {
        SpeakerDevice speaker;
        WallClock clock;
        clock.anchor(0, wallNowUs());
        speaker.follow(clock, false);
        for (int i = 0; i < 4; ++i)
            speaker.scheduled(
                SoundEntry{SoundEntry::Kind::Tone, 200'000.0 + i * 1'200'000.0, 1'000'000, freqs[i]});
        std::string error;
        if (!speaker.open(model == "raw" ? SpeakerKind::Raw : SpeakerKind::Small, error)) {
            std::fprintf(stderr, "sound_bench: no device: %s\n", error.c_str());
            return 1;
        }
        rate = speaker.sampleRate();
        // Game time runs on the wall clock, and so does the driver: the tones are all out in five seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5200));
    }
    const std::vector<double> s = readStream(file.string());
    std::filesystem::remove(file);
    // The first tone begins at the first sound; each lasts a second, 1.2 s after the one before. The middle
    // half second of each is measured.
    std::size_t first = 0;
    while (first < s.size() && std::abs(s[first]) < 0.05 * level) ++first;
    for (int i = 0; i < 4; ++i) {
        const auto at = first + static_cast<std::size_t>((i * 1.2 + 0.25) * rate);
        const auto len = static_cast<std::size_t>(rate / 2);
        const double amp = at + len < s.size() ? amplitudeAt(&s[at], len, freqs[i], rate) : 0;
        std::printf("  response at %5.0f Hz: %.1f dB (reference %.1f dB)\n", freqs[i],
                    20 * std::log10(std::max(amp, 1e-9) / (4 * level / pi)), referenceDb(freqs[i], rate));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stream" && argc >= 4) return stream(argv[2], argv[3], argc > 4 ? std::atof(argv[4]) : 48000);
    if (mode == "probe" && argc >= 3) return probe(argv[2]);
    std::fprintf(stderr, "usage: vorlane_sound_bench stream STREAM.raw DUMP.txt [RATE] | probe small|raw\n");
    return 2;
}
