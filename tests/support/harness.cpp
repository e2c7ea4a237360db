// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/harness.hpp"

namespace vorlane::test {

// The screen is cleared again after the sprites are built, so a test starts from a blank one
// whatever that step drew.
Harness::Harness() {
    game.state.soundOn = 1;
    setGraphicsMode(game.screen);
    clearScreen(game.screen);
    buildSprites(game);
    loadLevelTables(game.cursor, game.tables);
    clearScreen(game.screen);
}

void Harness::showRoom(int room) {
    state.room = room;
    if (state.men == 0) state.men = 3;
    rewindLayouts(game.cursor);
    // The cursor has just been rewound, so room 3 skips two blocks, while room 1 or one above 5
    // starts at the first.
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

void Harness::placePlayer(float x, float y) {
    // The same stamp takes the man off at the old place and puts him on at the new, so playerX and
    // playerY must match what is on the screen.
    stampBlock(game.screen, state.playerX, state.playerY, game.sprites.manSprite);
    state.playerX = x;
    state.playerY = y;
    stampBlock(game.screen, state.playerX, state.playerY, game.sprites.manSprite);
}

void Harness::placeRobot(int r, float x, float y) {
    stampBlock(game.screen, state.robotX[r], state.robotY[r], game.sprites.robotSprite);
    state.robotX[r] = x;
    state.robotY[r] = y;
    stampBlock(game.screen, state.robotX[r], state.robotY[r], game.sprites.robotSprite);
}

void Harness::parkRobots() {
    // Robots 0, 1 and 2 go to x 250, 270 and 290.
    for (int r = 0; r < 3; ++r) placeRobot(r, 250.0f + 20.0f * r, 0);
}

void Harness::press(Key k) {
    game.input.keys.push(k);
}

void Harness::stick(int x, int y, bool button) {
    game.input.stick.x = x;
    game.input.stick.y = y;
    game.input.stick.button = button;
}

PassStep Harness::pass() {
    beginPass(game);
    // Held until endPass has run, so a pass that leads elsewhere is still closed.
    const PassStep next = onePass(game);
    endPass(game);
    return next;
}

PassStep Harness::passes(int n) {
    for (int i = 0; i < n; ++i) {
        const PassStep next = pass();
        if (next) return next;
    }
    return std::nullopt;
}

void Harness::runStages(Stage first, long stopBeforePass) {
    host.stopBeforePass = stopBeforePass;
    try {
        run(game, first);
    } catch (const RunStopped&) {
    }
    // Lifted so that a later run is not stopped by the old limit.
    host.stopBeforePass = -1;
}

std::string Harness::row(int r) const {
    std::string out;
    for (int c = 1; c <= game.screen.columns(); ++c) out += game.screen.cellAt(r, c);
    return out;
}

}  // namespace vorlane::test
