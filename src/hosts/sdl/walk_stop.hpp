// SPDX-License-Identifier: GPL-3.0-or-later
// Hold-to-walk in the window: the walking keys the player holds down, and the stop the host types for him
// when he lets the last of them go: holdToWalkStopKey, Ins, the same in every host (replay/watching.hpp).
// During play it reaches only the walking, climbing, riding and falling steps, where any key but the arrows,
// End, PgDn, Space and Esc stops the walk (or the climb, or the drift across an elevator) and does nothing
// else; its scan-code character means nothing to any room's device.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "game/game.hpp"

namespace vorlane {

class WalkStop {
  public:
    // A walking key pressed (not a repeat): held from now on, and no stop is owed.
    void pressed(SDL_Scancode code);
    // A key let go; `walking` while hold-to-walk is on in play. The last walking key let go owes a stop. The
    // newest let go while an older one is still held (Up tapped while Right is held down) gives the held one,
    // typed again so that the man goes on the way the player still holds him.
    std::optional<SDL_Scancode> released(SDL_Scancode code, bool walking);
    // The focus went: keys held then never report being let go, so they count as let go now.
    void focusLost(bool walking);
    // The game waits at a prompt or in a halftime scene: a stop owed is forgotten.
    void forget() { pending_ = false; }

    // The stop goes in just as a pass reads the keyboard with nothing else waiting, so it is read at once, by
    // the walking control or a step that only uses keys up; never at a prompt. It is recorded like any key,
    // due at once (game time stands on a whole millisecond), so every replay reads it just here. True when
    // it is owed and may go in now (`inPass`: inside a main-loop pass); the caller types it and calls
    // taken().
    bool due(const Game& g, bool inPass) const {
        return pending_ && inPass && g.state.keyboardControl == 1 && g.input.keys.count == 0 &&
               g.clockUs % 1000 == 0;
    }
    void taken() { pending_ = false; }

  private:
    std::vector<SDL_Scancode> held_;  // in the order pressed
    bool pending_ = false;
};

}  // namespace vorlane
