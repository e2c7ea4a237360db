// SPDX-License-Identifier: GPL-3.0-or-later
// The band-limited step kernel and its buffer, and the speaker's filters.
#include "pc/speaker_wave.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace vorlane {

namespace {

constexpr double pi = 3.14159265358979323846;

// The modified Bessel function I0, by its power series (ample for the window's arguments).
double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The kernel at `phases` + 1 fractions of a sample: row k is a step k / phases of a sample after a sample's
// start, tap t the step's rise over the sample (t - reach) after it, that is the band-limited step's
// difference from one sample to the next (so that the running sum of the taps is the step itself, sampled,
// with no droop towards high frequencies). The step is the integral of a sinc cut off at 0.47 of the sample
// rate under a Kaiser window (beta 9, 47 samples either side): flat to within 0.01 dB up to 0.44 of the rate
// (21 kHz at 48 kHz), and more than 90 dB down from half the rate on, where a harmonic would fold back. Each
// row sums to exactly 1, so a step lands at its full height.
constexpr int phases = 512;
constexpr double cutoff = 0.47;
constexpr double beta = 9;
constexpr int halfWidth = StepBuffer::reach;  // 47: the rise over a sample then spans (-47, 48]

struct Kernel {
    std::vector<double> taps;  // (phases + 1) rows of span
    Kernel() : taps(static_cast<std::size_t>((phases + 1) * StepBuffer::span)) {
        // The step at every 1/phases of a sample from -halfWidth - 1 to halfWidth + 1, by the trapezoid rule
        // over the impulse at the same points.
        const int points = (2 * halfWidth + 2) * phases + 1;
        const double i0Beta = besselI0(beta);
        const auto impulse = [&](double x) {
            const double r = x / halfWidth;
            if (r * r >= 1) return 0.0;
            const double arg = 2 * cutoff * x;
            const double sinc = std::abs(arg) < 1e-12 ? 1 : std::sin(pi * arg) / (pi * arg);
            return 2 * cutoff * sinc * besselI0(beta * std::sqrt(1 - r * r)) / i0Beta;
        };
        std::vector<double> step(static_cast<std::size_t>(points));
        const double origin = -halfWidth - 1;
        double previous = impulse(origin), sum = 0;
        for (int i = 1; i < points; ++i) {
            const double h = impulse(origin + static_cast<double>(i) / phases);
            sum += (previous + h) / (2.0 * phases);
            step[static_cast<std::size_t>(i)] = sum;
            previous = h;
        }
        const auto stepAt = [&](int x, int k) {  // the step at x - k / phases, x a whole sample
            const int i = (x - static_cast<int>(origin)) * phases - k;
            return i <= 0 ? 0.0 : i >= points ? step.back() : step[static_cast<std::size_t>(i)];
        };
        for (int k = 0; k <= phases; ++k) {
            double* row = &taps[static_cast<std::size_t>(k * StepBuffer::span)];
            double total = 0;
            for (int t = 0; t < StepBuffer::span; ++t) {
                const int x = t - StepBuffer::reach;
                row[t] = stepAt(x, k) - stepAt(x - 1, k);
                total += row[t];
            }
            for (int t = 0; t < StepBuffer::span; ++t) row[t] /= total;
        }
    }
};

const Kernel& kernel() {
    static const Kernel k;
    return k;
}

}  // namespace

void StepBuffer::step(double position, double height) {
    if (height == 0) return;
    const double whole = std::floor(position);
    const double at = (position - whole) * phases;
    const int k = std::min(static_cast<int>(at), phases - 1);
    const double frac = at - k;
    const int first = static_cast<int>(whole) - reach;  // the sample tap 0 falls on
    const int end = first + span;
    if (static_cast<int>(delta_.size()) < end) delta_.resize(static_cast<std::size_t>(end) + span, 0.0);
    const double* a = &kernel().taps[static_cast<std::size_t>(k * span)];
    const double* b = a + span;
    double* d = &delta_[static_cast<std::size_t>(first)];
    for (int t = 0; t < span; ++t) d[t] += height * (a[t] + frac * (b[t] - a[t]));
    pendingEnd_ = std::max(pendingEnd_, end);
}

void StepBuffer::take(double* out, int n) {
    const int held = std::min(n, pendingEnd_);
    for (int i = 0; i < held; ++i) out[i] = sum_ += delta_[static_cast<std::size_t>(i)];
    std::fill(out + held, out + n, sum_);
    if (held > 0) {
        std::copy(delta_.begin() + held, delta_.begin() + pendingEnd_, delta_.begin());
        std::fill(delta_.begin() + (pendingEnd_ - held), delta_.begin() + pendingEnd_, 0.0);
    }
    pendingEnd_ -= held;
}

bool StepBuffer::quiet() {
    if (pendingEnd_ > 0 || std::abs(sum_) > 1e-9) return false;
    sum_ = 0;
    return true;
}

namespace {

// Second-order Butterworth-style sections by the bilinear transform, the cut-off pre-warped.
Biquad lowPass2(double hz, double rate, double q) {
    const double k = std::tan(pi * hz / rate);
    const double norm = 1 / (1 + k / q + k * k);
    Biquad s;
    s.b0 = k * k * norm;
    s.b1 = 2 * s.b0;
    s.b2 = s.b0;
    s.a1 = 2 * (k * k - 1) * norm;
    s.a2 = (1 - k / q + k * k) * norm;
    return s;
}
Biquad highPass2(double hz, double rate, double q) {
    const double k = std::tan(pi * hz / rate);
    const double norm = 1 / (1 + k / q + k * k);
    Biquad s;
    s.b0 = norm;
    s.b1 = -2 * norm;
    s.b2 = norm;
    s.a1 = 2 * (k * k - 1) * norm;
    s.a2 = (1 - k / q + k * k) * norm;
    return s;
}
Biquad highPass1(double hz, double rate) {
    const double k = std::tan(pi * hz / rate);
    Biquad s;
    s.b0 = 1 / (1 + k);
    s.b1 = -s.b0;
    s.a1 = (k - 1) / (k + 1);
    return s;
}

}  // namespace

SpeakerModel::SpeakerModel(SpeakerKind kind, double sampleRate) : kind_(kind) {
    if (kind_ != SpeakerKind::Small) return;
    // A third-order Butterworth high-pass: a real pole and a pair at Q 1.
    sections_[0] = highPass1(highPassHz, sampleRate);
    sections_[1] = highPass2(highPassHz, sampleRate, 1.0);
    sections_[2] = lowPass2(std::min(lowPassHz, sampleRate * 0.45), sampleRate, std::sqrt(0.5));
}

bool SpeakerModel::atRest() {
    for (const Biquad& s : sections_)
        if (std::abs(s.z1) > 1e-9 || std::abs(s.z2) > 1e-9) return false;
    for (Biquad& s : sections_) s.z1 = s.z2 = 0;
    return true;
}

double SpeakerModel::gainAt(double hz, double sampleRate) const {
    if (kind_ == SpeakerKind::Raw) return 1;
    const std::complex<double> z = std::polar(1.0, 2 * pi * hz / sampleRate);
    std::complex<double> h = 1;
    for (const Biquad& s : sections_)
        h *= (s.b0 + s.b1 / z + s.b2 / (z * z)) / (1.0 + s.a1 / z + s.a2 / (z * z));
    return std::abs(h);
}

}  // namespace vorlane
