// SPDX-License-Identifier: GPL-3.0-or-later
// The play harness: the game's harness with a room really drawn and real main-loop passes played, or stages
// run through the driver loop up to a pass.
#pragma once

#include "game/stage.hpp"
#include "support/game_harness.hpp"

namespace vorlane::test {

struct PlayHarness : GameHarness {
    // Puts a room on the screen as entering it does (movers and oxygen reset, layout, status line, keys,
    // robots and the player at the start), without starting the main loop.
    void showRoom(int room);

    // One main-loop pass, as the main loop runs it; what it led to.
    PassStep pass();
    // Up to n passes, stopping at the first that leads elsewhere.
    PassStep passes(int n);
    // Enters stages from `first` and runs until just before pass `stopBeforePass` would begin (or the run
    // ends).
    void runStages(Stage first, long stopBeforePass);
};

}  // namespace vorlane::test
