// What the five halftime scenes share: the man's step and a robot's step, each stamped exclusive-or at the
// nearest whole pixel, and the ladder figure. A scene keeps its figures in the play fields of GameState
// (playerX/Y, stepX/Y, robotX/Y with robotDir as a robot's x step, moverX1 for a platform): nothing reads
// them after the scene, and the next room start sets them all again.
#pragma once

#include "play/stages.hpp"

namespace vorlane {

// Stamps the man once at his position (on when he is off, off when he is on).
void stampSceneMan(Game& g);
// Off at the man's position, moved by stepX and stepY, on at the new position.
void sceneManStep(Game& g);
// Stamps robot r (0..2) once at its position.
void stampSceneRobot(Game& g, int r, StampAction action = StampAction::ExclusiveOr);
// Off at robot r's position, moved along x by robotDir[r], on at the new position.
void sceneRobotStep(Game& g, int r);
// A ladder of `cells` rungs 3 rows apart, rails at x and x + 6, from row y to y + 3 * cells, in colour 1
// or 2.
void drawLadderFigure(Screen& s, int x, int y, int colour, int cells);

}  // namespace vorlane
