// SPDX-License-Identifier: GPL-3.0-or-later
// A sound's power spectrum, for the speaker's tests and its benchmark alike: n (a power of two) samples under
// a four-term Blackman-Harris window, whose leakage stays 92 dB down, through a radix-2 FFT.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace vorlane::test {

inline double blackmanHarris(std::size_t i, std::size_t n) {
    const double t = 2 * 3.14159265358979323846 * static_cast<double>(i) / static_cast<double>(n);
    return 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
}

// The power of each of the n / 2 bins below half the sample rate.
inline std::vector<double> powerSpectrum(const double* x, std::size_t n) {
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) a[i] = x[i] * blackmanHarris(i, n);
    for (std::size_t i = 1, j = 0; i < n; ++i) {  // bit-reversed order, then the butterflies
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const auto w = std::polar(1.0, -2 * pi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    std::vector<double> p(n / 2);
    for (std::size_t i = 0; i < n / 2; ++i) p[i] = std::norm(a[i]);
    return p;
}

}  // namespace vorlane::test
