// SPDX-License-Identifier: GPL-3.0-or-later
// What the five halftime scenes share: the man's step and a robot's step, each stamped exclusive-or at the
// nearest whole pixel (the ladder figure comes from level/room_drawing.hpp). A scene keeps its figures in the
// play fields of GameState (playerX/Y, stepX/Y, robotX/Y with robotDir as a robot's x step, moverX1 for a
// platform): nothing reads them after the scene, and the next room start sets them all again.
#pragma once

#include "game/stage.hpp"
#include "game/task.hpp"
#include "pc/screen.hpp"

namespace vorlane {

struct Game;

// The escape after the fifth room, and the halftime scene of the level.
Task<Stage> startEscape(Game& g);
Task<Stage> halftime(Game& g);

// One file per scene.
Task<void> gapHalftime(Game& g);
Task<void> ladderHalftime(Game& g);
Task<void> slideHalftime(Game& g);
Task<void> movingPlatformHalftime(Game& g);
Task<void> pressHalftime(Game& g);

// Stamps the man once at his position (on when he is off, off when he is on).
void stampSceneMan(Game& g);
// Off at the man's position, moved by stepX and stepY, on at the new position.
void sceneManStep(Game& g);
// Stamps robot r (0..2) once at its position.
void stampSceneRobot(Game& g, int r, StampAction action = StampAction::ExclusiveOr);
// Off at robot r's position, moved along x by robotDir[r], on at the new position.
void sceneRobotStep(Game& g, int r);

}  // namespace vorlane
