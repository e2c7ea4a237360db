// SPDX-License-Identifier: GPL-3.0-or-later
// The stages of play: a new game, the room sequence, putting a room on the screen and the main loop.
#pragma once

#include "game/stage.hpp"
#include "game/task.hpp"

namespace vorlane {

struct Game;
struct GameState;

// play/main_loop.cpp
Stage startGame(Game& g);
Stage nextRoom(Game& g);
Stage enterRoom(Game& g);
Stage resumeAfterHalftime(Game& g);
Task<Stage> mainLoop(Game& g);
// The robots' behaviour for a level; levels above 5 keep the level-5 settings.
void applyLevelSettings(GameState& state);

// play/room_start.cpp
Stage showRoom(Game& g);
Stage restartRoom(Game& g);
// The room's figures and layout block, or the special room's drawing, on a cleared screen.
void drawRoom(Game& g);
void printStatusLine(Game& g);
// restartRoom's work without starting the main loop.
void placeRoomContents(Game& g);

}  // namespace vorlane
