// SPDX-License-Identifier: GPL-3.0-or-later
// The press halftime: the man climbs onto a platform and walks to the spot above a press; a robot walks in
// from the left edge of the screen into the press's frame, and the plunger comes down and wipes it out.
#include "game/game.hpp"
#include "halftime/halftime.hpp"
#include "level/room_drawing.hpp"

namespace vorlane {

namespace {

constexpr int scenePassCount = 168;
constexpr int passPauseSteps = 15;
constexpr int plungerPauseSteps = 150;
constexpr int finalPauseSteps = 500;
constexpr float ladderX = 157;   // he climbs from here
constexpr float platformY = 88;  // standing on the platform
constexpr float standX = 112;    // above the press head
constexpr float robotY = 138;
constexpr int plateX1 = 110, plateX2 = 120;
constexpr int rodX1 = 113, rodX2 = 117;
constexpr int plateTopRow = 131, plateBottomRow = 149;

void manPass(Game& g) {
    GameState& s = g.state;
    if (s.playerX == ladderX) {
        s.stepX = 0;
        s.stepY = -1;
    }
    if (s.playerY == platformY) {
        s.stepX = -1;
        s.stepY = 0;
    }
    if (s.playerY == platformY && s.playerX == standX) {
        s.stepX = 0;
        s.stepY = 0;
    }
    sceneManStep(g);
}

// Off the left edge the robot only counts its way in; at x 0 it is drawn once before its first step, so its
// first step removes that stamp and shows it at x 1.
void robotPass(Game& g) {
    GameState& s = g.state;
    if (s.robotX[0] < 0) {
        s.robotX[0] += 1;
        return;
    }
    if (s.robotX[0] == 0) stampSceneRobot(g, 0);
    sceneRobotStep(g, 0);
}

// Row by row the plunger comes down: the plate's last row is cleared with whatever lies under it, the rod
// grows into it, and the plate is drawn one row lower.
Task<void> lowerPlunger(Game& g) {
    Screen& screen = g.screen;
    for (int row = plateTopRow; row <= plateBottomRow; ++row) {
        drawLine(screen, plateX1, row - 1, plateX2, row - 1, 0);
        drawLine(screen, rodX1, row - 1, rodX2, row - 1, 3);
        drawLine(screen, plateX1, row, plateX2, row, 3);
        co_await pauseSteps(g, plungerPauseSteps);
    }
}

}  // namespace

Task<void> pressHalftime(Game& g) {
    GameState& s = g.state;
    Screen& screen = g.screen;
    // The floor's end at x 320 lies just off the screen.
    drawLine(screen, 0, 150, 320, 150, 3);
    drawLine(screen, 0, 151, 320, 151, 3);
    drawLine(screen, 100, 100, 190, 100, 3);
    drawLine(screen, 101, 101, 189, 101, 3);
    drawLadderFigure(screen, 157, 101, 1, 12);
    // The press: head, frame, rod and plate.
    fillBox(screen, 105, 102, 125, 115, 2);
    drawBox(screen, 105, 116, 125, 150, 3);
    fillBox(screen, rodX1, 116, rodX2, 130, 3);
    drawLine(screen, plateX1, plateTopRow, plateX2, plateTopRow, 3);

    s.playerX = 90;
    s.playerY = 138;
    s.stepX = 1;
    s.stepY = 0;
    stampSceneMan(g);

    s.robotX[0] = -55;
    s.robotY[0] = robotY;
    s.robotDir[0] = 1;

    for (int pass = 1; pass <= scenePassCount; ++pass) {
        co_await pauseSteps(g, passPauseSteps);
        manPass(g);
        robotPass(g);
        co_await endScenePass(g);
    }

    co_await lowerPlunger(g);
    co_await pauseSteps(g, finalPauseSteps);
}

}  // namespace vorlane
