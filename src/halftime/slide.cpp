// SPDX-License-Identifier: GPL-3.0-or-later
// The slide halftime: the man walks along an upper ledge, slides down to a lower ledge and walks on; two
// robots follow him along the upper ledge past the head of the slide and stop at the end of the ledge.
#include "game/game.hpp"
#include "halftime/halftime.hpp"

namespace vorlane {

namespace {

constexpr int scenePassCount = 150;
constexpr float slideHeadX = 80;    // he starts to slide here
constexpr float slideFootX = 120;   // and walks on from here
constexpr float robotsStopX = 144;  // robot 2 here: the robots are at the end of the ledge

}  // namespace

Task<void> slideHalftime(Game& g) {
    GameState& s = g.state;
    Screen& screen = g.screen;
    drawLine(screen, 0, 110, 150, 110, 3);
    drawLine(screen, 0, 111, 149, 111, 3);
    drawLine(screen, 80, 150, 200, 150, 3);
    drawLine(screen, 81, 151, 199, 151, 3);
    // The slide: its head, three strands going down one pixel per pixel across, its foot.
    drawLine(screen, 80, 111, 86, 111, 2);
    for (int d = 0; d <= 4; d += 2) drawLine(screen, 80 + d, 111, 117 + d, 148, 2);
    drawLine(screen, 117, 148, 123, 148, 2);

    s.playerX = 40;
    s.playerY = 98;
    s.stepX = 1;
    s.stepY = 0;
    stampSceneMan(g);

    for (std::size_t r = 0; r < 2; ++r) {
        s.robotX[r] = 10.0f * static_cast<float>(r);
        s.robotY[r] = 98;
        s.robotDir[r] = 1;
        stampSceneRobot(g, static_cast<int>(r));
    }

    for (int pass = 1; pass <= scenePassCount; ++pass) {
        if (s.playerX == slideHeadX) s.stepY = 1;
        if (s.playerX == slideFootX) s.stepY = 0;
        sceneManStep(g);

        if (s.robotX[1] == robotsStopX) {
            s.robotDir[0] = 0;
            s.robotDir[1] = 0;
        }
        // With no step left a robot is stamped off and on where it stands.
        sceneRobotStep(g, 0);
        sceneRobotStep(g, 1);

        co_await endScenePass(g);
    }
}

}  // namespace vorlane
