// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/play_harness.hpp"

#include "driver/run.hpp"
#include "level/level_data.hpp"
#include "play/play.hpp"

namespace vorlane::test {

void PlayHarness::showRoom(int room) {
    state.room = room;
    // A count the test has already set is kept; only zero becomes 3.
    if (state.men == 0) state.men = 3;
    rewindLayouts(game.cursor);
    if (room >= 2 && room <= 5) skipLayoutBlocks(game.cursor, room - 1);
    state.moverX1 = 86;
    state.moverX2 = 136;
    state.moverX3 = 114;
    state.oxygen = 0;
    state.edgeJumpCount = 0;
    drawRoom(game);
    printStatusLine(game);
    placeRoomContents(game);
}

PassStep PlayHarness::pass() {
    beginPass(game);
    const PassStep next = onePass(game);
    endPass(game);
    return next;
}

PassStep PlayHarness::passes(int n) {
    for (int i = 0; i < n; ++i) {
        const PassStep next = pass();
        // The first result with a value ends the loop; with n at 0 nothing is played and the
        // result is empty.
        if (next) return next;
    }
    return std::nullopt;
}

void PlayHarness::runStages(Stage first, long stopBeforePass) {
    // From this pass number on, the host throws RunStopped, which is caught below; a negative
    // number sets no limit.
    host.stopBeforePass = stopBeforePass;
    try {
        run(game, first);
    } catch (const RunStopped&) {
    }
    // Other exceptions skip this reset and leave the limit set.
    host.stopBeforePass = -1;
}

}  // namespace vorlane::test
