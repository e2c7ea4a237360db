// SPDX-License-Identifier: GPL-3.0-or-later
// The per-address token buckets.
#include "board/limits.hpp"

#include <algorithm>
#include <cmath>

namespace vorlane::board {

int RateLimiter::take(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (buckets_.size() > sweepAbove) {
        for (auto it = buckets_.begin(); it != buckets_.end();) {
            const double refilled =
                it->second.tokens + std::chrono::duration<double>(now - it->second.seen).count() * perSecond_;
            it = refilled >= burst_ ? buckets_.erase(it) : std::next(it);
        }
    }
    auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    if (!fresh) {
        b.tokens =
            std::min(burst_, b.tokens + std::chrono::duration<double>(now - b.seen).count() * perSecond_);
        b.seen = now;
    }
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return 0;
    }
    // The wait until a token is whole again, at most an hour (as for no rate at all), so within an int.
    if (perSecond_ <= 0) return 3600;
    return std::max(1, static_cast<int>(std::min(3600.0, std::ceil((1 - b.tokens) / perSecond_))));
}

}  // namespace vorlane::board
