// SPDX-License-Identifier: GPL-3.0-or-later
// The ladder halftime: the man walks to a ladder and climbs to an upper ledge, while two robots come at each
// other along the lower ledge, meet under the ladder, flash in inverted colours and vanish.
#include "game/game.hpp"
#include "halftime/halftime.hpp"
#include "level/room_drawing.hpp"

namespace vorlane {

namespace {

constexpr int scenePassCount = 100;
constexpr int wipePass = 85;       // the robots flash until the pass before this one
constexpr float ladderX = 157;     // the man climbs from here
constexpr float upperLedgeY = 98;  // standing on the upper ledge
constexpr float meetingX = 154;    // robot 1 here: the robots have met

}  // namespace

Task<void> ladderHalftime(Game& g) {
    GameState& s = g.state;
    Screen& screen = g.screen;
    drawLine(screen, 80, 150, 240, 150, 3);
    drawLine(screen, 81, 151, 239, 151, 3);
    drawLine(screen, 140, 110, 180, 110, 3);
    drawLine(screen, 141, 111, 179, 111, 3);
    drawLadderFigure(screen, 157, 111, 2, 9);

    s.playerX = 117;
    s.playerY = 138;
    s.stepX = 1;
    s.stepY = 0;
    stampSceneMan(g);

    s.robotX[0] = 85;
    s.robotY[0] = 138;
    s.robotDir[0] = 1;
    s.robotX[1] = 230;
    s.robotY[1] = 138;
    s.robotDir[1] = -1;
    stampSceneRobot(g, 0);
    stampSceneRobot(g, 1);

    for (int pass = 1; pass <= scenePassCount; ++pass) {
        if (s.playerX == ladderX) {
            s.stepX = 0;
            s.stepY = -1;
        }
        if (s.playerY == upperLedgeY) s.stepY = 0;
        sceneManStep(g);

        if (pass < wipePass) {
            if (s.robotX[0] == meetingX) {
                // Side by side under the ladder they show inverted; doing it again changes nothing.
                s.robotDir[0] = 0;
                s.robotDir[1] = 0;
                stampSceneRobot(g, 0, StampAction::InvertedCopy);
                stampSceneRobot(g, 1, StampAction::InvertedCopy);
            } else {
                sceneRobotStep(g, 0);
                sceneRobotStep(g, 1);
            }
        }
        // The wipe takes the ladder's lowest row with the robots.
        if (pass == wipePass) fillBox(screen, 154, 138, 167, 149, 0);

        co_await endScenePass(g);
    }
}

}  // namespace vorlane
