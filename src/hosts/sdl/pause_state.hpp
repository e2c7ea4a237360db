// SPDX-License-Identifier: GPL-3.0-or-later
// Why the game in the window stands still, and since when: the player's pause, the focus gone, a watcher's
// hold (Space, a finished step), the settings screen. While any of them holds, wall time runs on without the
// game; when the last lets go, the wall clock moves on by the time the game stood, so it goes on from there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "hosts/sdl/wall_clock.hpp"

namespace vorlane {

class PauseState {
  public:
    enum class Hold { Player, Focus, Watching, Settings };

    bool paused() const { return holds_[0] || holds_[1] || holds_[2] || holds_[3]; }
    bool holds(Hold hold) const { return holds_[static_cast<std::size_t>(hold)]; }

    // Takes or lets go of one hold at `nowUs` of wall time.
    void set(Hold hold, bool on, std::int64_t nowUs, WallClock& clock) {
        const bool was = paused();
        holds_[static_cast<std::size_t>(hold)] = on;
        if (!was && paused()) startUs_ = nowUs;
        if (was && !paused()) clock.shift(nowUs - startUs_);
    }
    // The clock was anchored afresh at `nowUs` (a catch-up landed, the speed changed): a pause going on
    // counts from here.
    void anchoredAt(std::int64_t nowUs) { startUs_ = nowUs; }

    // The player's pause key. Where he paused counts: in play P pauses too, and whatever key paused the game
    // goes on with it, even when a rewind during the pause lands outside play (on the story screen, say).
    void togglePlayer(bool inPlay, std::int64_t nowUs, WallClock& clock) {
        const bool on = !holds(Hold::Player);
        if (on) pausedInPlay_ = inPlay;
        set(Hold::Player, on, nowUs, clock);
    }
    bool pauseKeysInPlay(bool inPlay) const { return holds(Hold::Player) ? pausedInPlay_ : inPlay; }

    // The window's focus: a loss holds the game (when the focus-pause setting says so) only after the window
    // once had the focus; the hold ends by itself when the focus comes back.
    void focusGained(std::int64_t nowUs, WallClock& clock) {
        focusGained_ = true;
        if (holds(Hold::Focus)) set(Hold::Focus, false, nowUs, clock);
    }
    void focusLost(bool focusPause, std::int64_t nowUs, WallClock& clock) {
        if (focusGained_ && focusPause && !holds(Hold::Focus)) set(Hold::Focus, true, nowUs, clock);
    }

  private:
    std::array<bool, 4> holds_{};  // by Hold
    bool pausedInPlay_ = false;
    bool focusGained_ = false;
    std::int64_t startUs_ = 0;
};

}  // namespace vorlane
