// SPDX-License-Identifier: GPL-3.0-or-later
// The escape after the fifth room: the congratulation line and the victory tune, then the halftime scene of
// the current level. Also the steps that every scene draws with.
#include "game/tunes.hpp"
#include "halftime/halftime.hpp"

namespace vorlane {

Task<Stage> startEscape(Game& g) {
    clearScreen(g.screen);
    moveCursor(g.screen, 5, 1);
    printText(g.screen, "  Congradulations!! You have escaped!!", true);
    // The victory tune plays in the background while the scene runs, even with the sound switched off.
    co_await playTitleTune(g);
    co_return Stage::Halftime;
}

Task<Stage> halftime(Game& g) {
    switch (g.state.level) {
        case 2:
            co_await ladderHalftime(g);
            break;
        case 3:
            co_await slideHalftime(g);
            break;
        case 4:
            co_await movingPlatformHalftime(g);
            break;
        case 5:
            co_await pressHalftime(g);
            break;
        default:
            co_await gapHalftime(g);
            break;  // level 1, and every level after the fifth halftime
    }
    co_return Stage::ResumeAfterHalftime;
}

void stampSceneMan(Game& g) {
    stampBlock(g.screen, g.state.playerX, g.state.playerY, g.sprites.manSprite);
}

void sceneManStep(Game& g) {
    GameState& s = g.state;
    const float fromX = s.playerX, fromY = s.playerY;
    s.playerX += s.stepX;
    s.playerY += s.stepY;
    moveBlock(g.screen, fromX, fromY, s.playerX, s.playerY, g.sprites.manSprite);
}

void stampSceneRobot(Game& g, int r, StampAction action) {
    const auto i = static_cast<std::size_t>(r);
    stampBlock(g.screen, g.state.robotX[i], g.state.robotY[i], g.sprites.robotSprite, action);
}

void sceneRobotStep(Game& g, int r) {
    const auto i = static_cast<std::size_t>(r);
    float& x = g.state.robotX[i];
    const float fromX = x;
    x += g.state.robotDir[i];
    moveBlock(g.screen, fromX, g.state.robotY[i], x, g.state.robotY[i], g.sprites.robotSprite);
}

}  // namespace vorlane
