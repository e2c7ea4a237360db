// SPDX-License-Identifier: GPL-3.0-or-later
// What the board refuses to let one client take: a token bucket for each address it hears from.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace vorlane::board {

// Each address may make `burst` requests at once and `perMinute` a minute after that. Thread-safe.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(double perMinute, double burst) : perSecond_(perMinute / 60), burst_(burst) {}

    // Takes one request from the address's bucket: 0 when it may go ahead, otherwise the whole seconds
    // (at least 1) until it may.
    int take(const std::string& address, Clock::time_point now = Clock::now());

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point seen;
    };
    double perSecond_, burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
    // The map is swept of full buckets once it grows past this many addresses, so a flood of addresses
    // cannot grow it without end.
    static constexpr std::size_t sweepAbove = 100'000;
};

}  // namespace vorlane::board
