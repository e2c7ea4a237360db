// SPDX-License-Identifier: GPL-3.0-or-later
// The moving-platform halftime: the man walks off a left ledge onto a small platform that carries him across
// to a right ledge, climbs down a ladder and walks on; two robots follow him slowly and stop at the end of
// the ledge.
#include "game/game.hpp"
#include "halftime/halftime.hpp"
#include "level/room_drawing.hpp"

namespace vorlane {

namespace {

constexpr int scenePassCount = 200;
constexpr float platformY = 110;
constexpr float platformEndX = 185;  // its right end touches the right ledge here
constexpr float ladderX = 220;       // he climbs down from here
constexpr float lowerLedgeY = 138;   // and walks on from here
constexpr float robot1StopX = 93;
constexpr float robot2StopX = 85;

}  // namespace

Task<void> movingPlatformHalftime(Game& g) {
    GameState& s = g.state;
    Screen& screen = g.screen;
    drawLine(screen, 0, 110, 100, 110, 3);
    drawLine(screen, 0, 111, 99, 111, 3);
    s.moverX1 = 101;
    stampBlock(screen, s.moverX1, platformY, g.sprites.moverSprite);
    drawLine(screen, 200, 110, 250, 110, 3);
    drawLine(screen, 201, 111, 249, 111, 3);
    drawLadderFigure(screen, 220, 111, 2, 9);
    drawLine(screen, 200, 150, 250, 150, 3);
    drawLine(screen, 201, 151, 249, 151, 3);

    s.playerX = 80;
    s.playerY = 98;
    s.stepX = 1;
    s.stepY = 0;
    stampSceneMan(g);

    // The robots creep along at half a pixel per pass, drawn at the nearest whole pixel.
    s.robotX[0] = 20;
    s.robotX[1] = 0;
    for (std::size_t r = 0; r < 2; ++r) {
        s.robotY[r] = 98;
        s.robotDir[r] = 0.5f;
        stampSceneRobot(g, static_cast<int>(r));
    }

    for (int pass = 1; pass <= scenePassCount; ++pass) {
        if (s.playerX == ladderX) {
            s.stepX = 0;
            s.stepY = 1;
        }
        if (s.playerY == lowerLedgeY) {
            s.stepX = 1;
            s.stepY = 0;
        }
        sceneManStep(g);

        // The platform keeps its left end 5 pixels behind the man until it reaches the right ledge.
        if (s.moverX1 + 5 < s.playerX && s.moverX1 < platformEndX) {
            stampBlock(screen, s.moverX1, platformY, g.sprites.moverSprite);
            s.moverX1 += 1;
            stampBlock(screen, s.moverX1, platformY, g.sprites.moverSprite);
        }

        if (s.robotX[0] == robot1StopX) s.robotDir[0] = 0;
        if (s.robotX[1] == robot2StopX) s.robotDir[1] = 0;
        sceneRobotStep(g, 0);
        sceneRobotStep(g, 1);

        co_await endScenePass(g);
    }
}

}  // namespace vorlane
