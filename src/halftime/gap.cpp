// SPDX-License-Identifier: GPL-3.0-or-later
// The gap halftime: the man hops over a gap in the floor and goes on hopping on the far side, while three
// robots walk in from the left edge of the screen and drop into the gap one after another.
#include "game/game.hpp"
#include "halftime/halftime.hpp"

namespace vorlane {

namespace {

constexpr int scenePassCount = 140;
constexpr float forwardHopX = 57;   // the edge of the gap: he hops across
constexpr float hopInPlaceX = 110;  // beyond this he hops where he stands
constexpr float robotDropX = 60;    // the robots walk to here, then fall into the gap

void manPass(Game& g) {
    GameState& s = g.state;
    if (s.jumpTick <= 0) {
        stampSceneMan(g);
        s.playerX += 1;
        stampSceneMan(g);
        if (s.playerX == forwardHopX) {
            s.jumpTick = 1;
            s.stepX = 1;
        }
        if (s.playerX > hopInPlaceX) {
            s.jumpTick = 1;
            s.stepX = 0;
        }
        return;
    }
    // A hop lasts 24 passes: 12 rising a pixel each, 12 falling back to the floor.
    s.jumpTick += 1;
    s.stepY = s.jumpTick < 14 ? -1.0f : 1.0f;
    sceneManStep(g);
    if (s.jumpTick == 25) s.jumpTick = 0;
}

// A robot off the left edge (x 0 or less) is neither removed nor drawn; it comes into view at x 1.
void robotPass(Game& g, std::size_t r) {
    GameState& s = g.state;
    if (s.robotX[r] > 0) stampSceneRobot(g, static_cast<int>(r));
    if (s.robotX[r] < robotDropX)
        s.robotX[r] += 1;
    else
        s.robotY[r] += 1;
    if (s.robotX[r] > 0) stampSceneRobot(g, static_cast<int>(r));
}

}  // namespace

Task<void> gapHalftime(Game& g) {
    GameState& s = g.state;
    drawLine(g.screen, 0, 110, 60, 110, 3);
    drawLine(g.screen, 84, 110, 319, 110, 3);

    s.playerX = 50;
    s.playerY = 98;
    s.stepX = 1;
    s.stepY = 0;
    stampSceneMan(g);
    s.jumpTick = 0;  // the hop counter: 0 while he walks

    // Robots 1, 2 and 3 start at x -10, -30 and -50, off the screen.
    for (std::size_t r = 0; r < 3; ++r) {
        s.robotX[r] = 10.0f - 20.0f * static_cast<float>(r + 1);
        s.robotY[r] = 98;
    }

    for (int pass = 1; pass <= scenePassCount; ++pass) {
        manPass(g);
        for (std::size_t r = 0; r < 3; ++r) robotPass(g, r);
        co_await endScenePass(g);
    }
}

}  // namespace vorlane
