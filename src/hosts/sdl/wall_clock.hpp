// SPDX-License-Identifier: GPL-3.0-or-later
// How game time maps to the wall clock: an anchor pair and the speed. The window sleeps until the wall clock
// reaches the game's time; the audio stream uses the same relation, so what is heard keeps step with what is
// shown. A pause shifts the anchor by its length; falling far behind re-anchors instead of racing to catch
// up.
#pragma once

#include <cstdint>

namespace vorlane {

struct WallClock {
    // More than this far behind, the game resynchronises instead of running fast to catch up.
    static constexpr std::int64_t resyncAfterUs = 250'000;

    int speedPercent = 100;
    std::int64_t anchorGameUs = 0;
    std::int64_t anchorWallUs = 0;
    // Moves on whenever the relation jumps (a resynchronisation), so the audio stream knows to follow at
    // once.
    unsigned generation = 0;

    // The wall time at which a game time is due.
    std::int64_t wallAt(std::int64_t gameUs) const {
        return anchorWallUs + (gameUs - anchorGameUs) * 100 / speedPercent;
    }
    // The game time that a wall time stands for.
    double gameAt(std::int64_t wallUs) const {
        return static_cast<double>(anchorGameUs) +
               static_cast<double>(wallUs - anchorWallUs) * speedPercent / 100.0;
    }
    void anchor(std::int64_t gameUs, std::int64_t wallUs) {
        anchorGameUs = gameUs;
        anchorWallUs = wallUs;
        ++generation;
    }
    // After the game stood still for `pausedUs` of wall time, everything is due that much later.
    void shift(std::int64_t pausedUs) { anchorWallUs += pausedUs; }
    // Re-anchors at `nowUs` when game time `gameUs` is due more than a quarter second ago; true if it did.
    bool resyncIfBehind(std::int64_t gameUs, std::int64_t nowUs) {
        if (nowUs - wallAt(gameUs) <= resyncAfterUs) return false;
        anchor(gameUs, nowUs);
        return true;
    }
};

}  // namespace vorlane

#include <chrono>

namespace vorlane {

// The wall clock both the window and the audio stream read, in microseconds.
inline std::int64_t wallNowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vorlane
