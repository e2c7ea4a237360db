// SPDX-License-Identifier: GPL-3.0-or-later
// Hold-to-walk's held keys and the stop they owe when let go.
#include "hosts/sdl/walk_stop.hpp"

#include <algorithm>

namespace vorlane {

void WalkStop::pressed(SDL_Scancode code) {
    // Each code is held once, so the single erase in released() removes it completely.
    if (std::find(held_.begin(), held_.end(), code) == held_.end()) held_.push_back(code);
    pending_ = false;
}

std::optional<SDL_Scancode> WalkStop::released(SDL_Scancode code, bool walking) {
    const auto held = std::find(held_.begin(), held_.end(), code);
    if (held == held_.end()) return std::nullopt;
    // Worked out before the erase invalidates the iterator: with Right then Up held, letting go of
    // Up returns Right, letting go of Right returns nothing.
    const bool wasLast = held + 1 == held_.end();
    held_.erase(held);
    if (held_.empty() && walking) pending_ = true;
    if (wasLast && !held_.empty() && walking) return held_.back();
    return std::nullopt;
}

void WalkStop::focusLost(bool walking) {
    // Tested before the clear; with nothing held, a stop already owed stays owed.
    if (!held_.empty() && walking) pending_ = true;
    held_.clear();
}

}  // namespace vorlane
