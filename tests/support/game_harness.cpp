// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/game_harness.hpp"

#include "level/level_data.hpp"
#include "shell/shell.hpp"

namespace vorlane::test {

// Sets up a game with sound on and an empty screen, without the story or the prompt of startUp.
GameHarness::GameHarness() {
    game.state.soundOn = 1;
    setGraphicsMode(game.screen);
    clearScreen(game.screen);
    buildSprites(game);
    loadLevelTables(game.cursor, game.tables);
    clearScreen(game.screen);
}

// Stamping combines colours by exclusive or, so a second stamp at the old place removes a man
// drawn there. It must come before the coordinates change.
void GameHarness::placePlayer(float x, float y) {
    stampBlock(game.screen, state.playerX, state.playerY, game.sprites.manSprite);
    state.playerX = x;
    state.playerY = y;
    stampBlock(game.screen, state.playerX, state.playerY, game.sprites.manSprite);
}

// Works as placePlayer does, for robot `r`.
void GameHarness::placeRobot(int r, float x, float y) {
    stampBlock(game.screen, state.robotX[r], state.robotY[r], game.sprites.robotSprite);
    state.robotX[r] = x;
    state.robotY[r] = y;
    stampBlock(game.screen, state.robotX[r], state.robotY[r], game.sprites.robotSprite);
}

void GameHarness::parkRobots() {
    // Lines the three up along the top edge at x 250, 270 and 290.
    for (int r = 0; r < 3; ++r) placeRobot(r, 250.0f + 20.0f * r, 0);
}

void GameHarness::press(Key k) {
    game.input.keys.push(k);
}

void GameHarness::stick(int x, int y, bool button) {
    game.input.stick.x = x;
    game.input.stick.y = y;
    game.input.stick.button = button;
}

// `r` counts from 1.
std::string GameHarness::row(int r) const {
    std::string out;
    for (int c = 1; c <= game.screen.columns(); ++c) out += game.screen.cellAt(r, c);
    return out;
}

}  // namespace vorlane::test
